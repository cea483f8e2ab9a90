// JSON codec throughput against RapidJSON (DOM parse, Writer) and nlohmann::json on the
// standard corpora, plus the memory of the Value tree. Goals: parse at least RapidJSON's speed
// on twitter and citm_catalog and half of it on canada, at least 5x nlohmann on all three;
// serialize at least RapidJSON Writer's speed on twitter and citm_catalog; the Value tree of
// twitter.json at most 4x the file size. All three libraries run in this one process on the
// programs' malloc (mimalloc, which the build links), so heap costs are measured alike.
#include "json/BCFCJSONDeserializer.h"
#include "json/BCFCJSONSerializer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <string>

// Live heap bytes (as malloc hands them out), counted only while `counting` is set.
namespace {
bool counting = false;
std::size_t liveBytes = 0;
} // namespace

namespace {
void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (counting) liveBytes += malloc_usable_size(p);
    return p;
}
void release(void* p) noexcept {
    if (counting && p) liveBytes -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

// Every form of new and delete goes through the two above (forwarding one operator to another
// makes the compiler see a delete that does not match its new).
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace quillet {
namespace {

std::shared_ptr<const Bytes> readCorpus(const std::string& name) {
    std::ifstream file(std::string(QUILLET_JSON_CORPUS) + "/" + name, std::ios::binary);
    if (!file) return nullptr;
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void parseQuillet(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    for (auto _ : state) {
        std::optional<Value> value = deserializer.deserializeError(data, nullptr);
        if (!value) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

void parseRapidJSON(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    std::string text = asText(*data);
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

void parseNlohmann(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    std::string text = asText(*data);
    for (auto _ : state) {
        nlohmann::json json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

// Serializing is measured in bytes of the input file, the same measure for every library.
void serializeQuillet(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    Value value = *BCFCJSONDeserializer::deserializer().deserializeError(data, nullptr);
    auto serializer = BCFCJSONSerializer::serializer();
    for (auto _ : state) {
        std::optional<Bytes> text = serializer.serializeObjectError(value, nullptr);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

void serializeRapidJSON(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    std::string text = asText(*data);
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

void serializeNlohmann(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    nlohmann::json json = nlohmann::json::parse(asText(*data));
    for (auto _ : state) {
        std::string text = json.dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}

// Heap bytes held by the Value tree of a document, against the size of its text.
void treeMemory(benchmark::State& state, std::shared_ptr<const Bytes> data) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    deserializer.deserializeError(data, nullptr); // warms the scanner's scratch
    std::size_t bytes = 0;
    for (auto _ : state) {
        liveBytes = 0;
        counting = true;
        std::optional<Value> value = deserializer.deserializeError(data, nullptr);
        bytes = liveBytes;
        counting = false;
        benchmark::DoNotOptimize(value);
    }
    state.counters["tree_bytes"] = static_cast<double>(bytes);
    state.counters["file_bytes"] = static_cast<double>(data->size());
    state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(data->size());
}

// False when a file of the corpus (bench/data/json, part of the repository) is missing.
bool registerAll() {
    using Bench = void (*)(benchmark::State&, std::shared_ptr<const Bytes>);
    const std::pair<const char*, Bench> kinds[] = {
        {"Parse/Quillet", parseQuillet},
        {"Parse/RapidJSON", parseRapidJSON},
        {"Parse/Nlohmann", parseNlohmann},
        {"Serialize/Quillet", serializeQuillet},
        {"Serialize/RapidJSON", serializeRapidJSON},
        {"Serialize/Nlohmann", serializeNlohmann},
    };
    for (const char* file : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        std::shared_ptr<const Bytes> data = readCorpus(file);
        if (!data) {
            std::fprintf(stderr, "bench_json: %s not found in %s\n", file, QUILLET_JSON_CORPUS);
            return false;
        }
        for (const auto& [name, bench] : kinds)
            benchmark::RegisterBenchmark((std::string(name) + "/" + file).c_str(), bench, data)
                ->Unit(benchmark::kMicrosecond);
        if (std::string(file) == "twitter.json")
            benchmark::RegisterBenchmark("Memory/Quillet/twitter.json", treeMemory, data)
                ->Iterations(1);
    }
    return true;
}

} // namespace
} // namespace quillet

int main(int argc, char** argv) {
    if (!quillet::registerAll()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
