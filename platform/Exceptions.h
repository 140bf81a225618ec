#pragma once
// The program's base exception: every failure raised inside a component
// carries a message meant for the user.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that should have been a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be read, written, flushed or renamed.
class EFileError : public Exception {
public:
    using Exception::Exception;
};
