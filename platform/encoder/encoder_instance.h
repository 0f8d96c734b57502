// One open encoder instance: what zuoefInit and zuoefStartJob were given, kept
// as our own copies so nothing of the caller's is referenced after a call.
#pragma once

#include <string>

namespace zu {

struct EncoderInstance {
    std::string printer_name;
    bool job_open = false;
};

}  // namespace zu
