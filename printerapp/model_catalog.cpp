// SPDX-License-Identifier: Apache-2.0
#include "model_catalog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "model_reader.h"

namespace fs = std::filesystem;

std::vector<ModelInfo> load_models(const std::string& dir, std::vector<std::string>* problems) {
    std::vector<ModelInfo> models;
    // A folder that cannot be opened is reported through ec instead of an exception; the loop then
    // has no entries, and the check after it records the problem.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".ppd") || name.ends_with(".ppd.gz")) files.push_back(entry.path());
    }
    if (ec) {
        problems->push_back(dir + ": " + ec.message());
        return models;
    }
    // Directory order is unspecified. Sorting fixes which file wins when two give the same driver
    // name: "x.ppd" comes before "x.ppd.gz", so the plain file is loaded and the other reported.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string error;
        std::optional<ModelInfo> model = read_model(file.string(), &error);
        if (!model) {
            problems->push_back(file.filename().string() + ": " + error);
            continue;
        }
        // "x.ppd.gz" is the driver "x" as well.
        if (model->driver_name.ends_with(".ppd"))
            model->driver_name.resize(model->driver_name.size() - 4);
        // The name travels in IPP keywords and the state file.
        if (model->driver_name.empty() ||
            !std::all_of(model->driver_name.begin(), model->driver_name.end(), [](char c) {
                // isalnum is undefined for negative values, which a byte outside ASCII can be as a
                // plain char, hence the cast.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                       c == '.';
            })) {
            problems->push_back(file.filename().string() +
                                ": a driver name is made of letters, digits, '-', '_' and '.'");
            continue;
        }
        if (find_model(models, model->driver_name) != nullptr) {
            problems->push_back(file.filename().string() + ": a model of that name is loaded");
            continue;
        }
        models.push_back(std::move(*model));
    }
    // File order is not name order: "a-b.ppd" sorts before "a.ppd" because '-' is below '.', yet
    // driver "a" belongs before "a-b".
    std::sort(models.begin(), models.end(),
              [](const ModelInfo& a, const ModelInfo& b) { return a.driver_name < b.driver_name; });
    return models;
}

// A linear search, so it also works on the half-built, unsorted list in load_models. The result
// points into `models` and is valid only while that vector is not changed.
const ModelInfo* find_model(const std::vector<ModelInfo>& models, std::string_view driver_name) {
    for (const ModelInfo& m : models) {
        if (m.driver_name == driver_name) return &m;
    }
    return nullptr;
}
