/*
 * Runs the film list parser over the fuzzer's bytes through fuzzCatalogue.
 */
#include "fuzz_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzCatalogue(parseMovies, data, size);
}
