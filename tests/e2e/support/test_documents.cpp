// SPDX-License-Identifier: Apache-2.0
#include "test_documents.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace e2e {

namespace {

// Writes the objects in the order their numbers promise and notes each one's byte offset on the
// way; the table, trailer and startxref at the end rest on those offsets. Text added ahead of an
// object must go in before its offset is taken.
std::string pdf_with(const std::vector<std::string>& contents, int width, int height,
                     size_t padding) {
    // 1: catalog, 2: page tree, then a page and its content stream a page.
    std::string kids;
    // Page i is object 3 + 2i and its content stream 4 + 2i, so two pages give the kids 3 and 5
    // with streams 4 and 6. The push order below must keep to this.
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>",
    };
    for (size_t i = 0; i < contents.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) +
                          " " + std::to_string(height) + "] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        // The length counts the content bytes alone, not the newline put before endstream.
        objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" +
                          contents[i] + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Each line is 10 bytes, newline included, and a remainder is not written: a padding of 25
    // adds 20.
    while (padding >= 10) {
        pdf += "% padding\n";
        padding -= 10;
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // A table entry must be exactly 20 bytes, hence the zero-filled offset and the blank
        // before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

std::string one_page_pdf(const std::string& content, int width, int height) {
    return pdf_with({content}, width, height, 0);
}

std::string padded_pdf(size_t padding) {
    return pdf_with({"0 0 1 rg 8 8 40 40 re f"}, 72, 72, padding);
}

std::string busy_pdf(int fills) {
    std::string content = "0 0 1 rg\n";
    for (int i = 0; i < fills; ++i) content += "10 10 500 700 re f\n";
    return one_page_pdf(content, 595, 842);
}

std::string a4_pages_pdf(int pages) {
    std::vector<std::string> contents;
    // The second rectangle's base cycles through 400 to 699, so its top, at most 799, stays inside
    // the 842-point page.
    for (int i = 0; i < pages; ++i)
        contents.push_back("0.2 0.4 0.8 rg 72 72 451 300 re f 0.9 0.1 0.1 rg 100 " +
                           std::to_string(400 + i % 300) + " 200 100 re f");
    return pdf_with(contents, 595, 842, 0);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

}  // namespace e2e
