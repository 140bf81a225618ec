#pragma once
// The folder decoded files go to, asked before a decode run, with the box
// that opens each file once it is decoded.
#include <string>

struct TDecodeDirData {
    std::string Dir; // in: the batch's output folder; out: the one chosen, ending in "/"
    bool Launch = false;
};
