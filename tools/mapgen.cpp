// Writes the built-in mapping files from their table:
//   velmora_mapgen <folder>      (the repository's folder is resources/maps)
#include "BuiltinMaps.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const velmora::BuiltinMap& map : velmora::builtinMaps()) {
        const std::vector<uint8_t> bytes = velmora::builtinMapBytes(map);
        const std::string path = folder + "/" + map.fileName;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing first flushes the buffered bytes, so the test below also sees an error that
        // appears only at that point; a failed open shows there too, since it leaves the stream
        // failed.
        f.close();
        if (!f) {
            // The run stops at the first failure, with the files before it already written.
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
