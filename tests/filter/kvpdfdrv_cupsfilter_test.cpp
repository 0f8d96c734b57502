// SPDX-License-Identifier: Apache-2.0
// kvpdfdrv under the real cupsfilter of CUPS, chosen through the *cupsFilter2
// line of a fixture PPD: a PDF passes through in direct mode unchanged.
//
// cupsfilter run as root accepts only a filter that is root-owned and not
// group- or world-writable, named by absolute path; as another user it does
// not check. A private copy with mode 0755 in a fresh directory, and a PPD
// that names that copy, satisfy both.
#include "kvpdfdrv_process.h"

namespace kvfilter_test {
namespace {

constexpr const char* kCupsfilter = "/usr/sbin/cupsfilter";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(KvpdfdrvUnderCupsfilter, PdfPassesThroughUnchangedInDirectMode) {
    ASSERT_TRUE(std::filesystem::exists(kCupsfilter)) << "package cups is not installed";
    TempDir dir;
    const std::string filter = dir.file("kvpdfdrv");
    std::filesystem::copy_file(KV_KVPDFDRV_DIRECT, filter);
    std::filesystem::permissions(filter, std::filesystem::perms(0755));

    std::string ppd = read_file(fixture("filter_cupsfilter.ppd"));
    const std::string named = " 0 kvpdfdrv\"";
    const size_t at = ppd.find(named);
    ASSERT_NE(at, std::string::npos) << "the fixture's *cupsFilter2 line does not name kvpdfdrv";
    ppd.replace(at, named.size(), " 0 " + filter + "\"");
    const std::string ppd_path = dir.write("printer.ppd", ppd);

    const std::string pdf = fixture("filter_tiny.pdf");
    const Outcome outcome =
        run_filter({kCupsfilter, {"-p", ppd_path, "-e", "-m", "printer/test", pdf}, {}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out == read_file(pdf)) << "the PDF did not pass through unchanged";
    EXPECT_NE(outcome.err.find(filter + " (PID"), std::string::npos) << "kvpdfdrv did not run";
    EXPECT_NE(outcome.err.find("exited with no errors"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace kvfilter_test
