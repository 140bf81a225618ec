#pragma once
// Small enumerations several controls share.

// A control drawn without a frame or with a plain one.
enum class TBorderStyle { bsNone, bsSingle };
