// Instance and job calls of the stand-in output encoder.
#include <cstdlib>
#include <memory>

#include "encoder_instance.h"
#include "zuoef.h"

using zu::EncoderInstance;

// The caller owns the returned handle and gives it back through zuoefTerm. A null name is stored
// as an empty string.
extern "C" void* zuoefInit(const char* printer_name, int /*mode*/) {
    auto inst = std::make_unique<EncoderInstance>();
    inst->printer_name = printer_name ? printer_name : "";
    return inst.release();
}

extern "C" int zuoefStartJob(void* handle, const ParamNode* /*params*/, int /*dev_type*/,
                             int calib_type, void** job_blocks) {
    if (!handle || !job_blocks) return 1;
    // The blocks are zeroed, and the instance keeps no pointer to them. The second slot is set to
    // null without calibration, so the caller need not clear it first.
    job_blocks[0] = std::calloc(1, 64);
    job_blocks[1] = calib_type > 0 ? std::calloc(1, 1024) : nullptr;
    static_cast<EncoderInstance*>(handle)->job_open = true;
    return 0;
}

extern "C" int zuoefEndJob(void* handle) {
    if (!handle) return 1;
    static_cast<EncoderInstance*>(handle)->job_open = false;
    return 0;
}

extern "C" int zuoefTerm(void* handle) {
    // Takes ownership back, so the instance is deleted on return and the handle must not be used
    // again. Null is harmless.
    std::unique_ptr<EncoderInstance> inst(static_cast<EncoderInstance*>(handle));
    return 0;
}

extern "C" int zuoefCancelJob(void* handle) {
    return handle ? 0 : 1;
}
