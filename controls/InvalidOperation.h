#pragma once
// A control asked to do what its state forbids (a range whose end lies
// before its start, for example).
#include "platform/Exceptions.h"

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
