// The check of a downloaded installer: matchesFingerprint of a 100 MB file, run on the thread
// pool as the install does (off the UI thread), against a bare OpenSSL SHA-256 of the same
// bytes in the same run, read from the same file in the same way a plain program would.

#include "backoffice/update_download.h"
#include "bench_support.h"
#include "platform/crypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace vp::bench;

constexpr std::size_t kFileBytes = 100u * 1024u * 1024u;
constexpr double kRatioGoal = 1.1;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gFile;
vp::backoffice::UpdateInfo gInfo;
std::map<std::string, double> gMedianMs;

void prepare()
{
    gFile = gScratchRoot + "/Vostrapine-Setup.exe";
    std::vector<char> bytes(kFileBytes);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    std::ofstream out(gFile, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + gFile);
    out.close();
    gInfo.sha256 = vp::crypto::sha256Hex(std::string_view(bytes.data(), bytes.size()));
}

// A bare OpenSSL SHA-256 of the file: stdio reads of 1 MiB, one digest.
std::string bareSha256(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        throw std::runtime_error("cannot open " + path);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx, buffer.data(), n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(digest), length);
}

void BM_BareSha256(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        benchmark::DoNotOptimize(bareSha256(gFile));
        addTime(state, times, secondsSince(start));
    }
    keepMedian(state, gMedianMs, "bare", times);
}

void BM_MatchesFingerprint(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        // As the install runs it: on the thread pool, the caller waiting for the answer.
        auto future = vp::backoffice::matchesFingerprintAsync(gFile, gInfo);
        const bool matched = future.result();
        addTime(state, times, secondsSince(start));
        if (!matched)
            state.SkipWithError("the fingerprint did not match");
    }
    keepMedian(state, gMedianMs, "ours", times);
}

// Interleaved so that both see the same page cache and clock.
BENCHMARK(BM_BareSha256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MatchesFingerprint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareSha256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MatchesFingerprint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void printSummary(std::ostream& out)
{
    const auto bare = gMedianMs.find("bare");
    const auto ours = gMedianMs.find("ours");
    if (bare == gMedianMs.end() || ours == gMedianMs.end() || bare->second <= 0)
        return;
    const double ratio = ours->second / bare->second;
    out << "\nThe installer check of a " << kFileBytes / (1024 * 1024) << " MB file:\n";
    out << "  matchesFingerprint (thread pool): " << fixed(ours->second, 1) << " ms; bare OpenSSL SHA-256 "
        << fixed(bare->second, 1) << " ms; ratio " << fixed(ratio, 2) << goalAtMost(ratio, kRatioGoal) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepare, printSummary);
}
