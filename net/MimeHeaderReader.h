#pragma once
// The message parser as the header reader of the folder index rebuild:
// install one at start-up with SetStoredHeaderReader.
#include "model/Folder.h"
#include "net/Mime.h"

class TMimeHeaderReader : public IStoredHeaderReader {
public:
    TMimeHeaderReader() : mime_(false) {}
    size_t ReadHeaders(std::string_view Text, TStoredHeaders& Headers) override;

private:
    TMime mime_;
};
