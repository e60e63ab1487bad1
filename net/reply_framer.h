#pragma once
// The reply framing of a stream lives beside the serial chunking it extends.
#include "serial/reply_framer.h"
