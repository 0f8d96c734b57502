// SPDX-License-Identifier: Apache-2.0
// Instance and job calls of the stand-in output encoder.
#include <cstdlib>
#include <memory>

#include "calibration_block.h"
#include "call_trace.h"
#include "encoder_instance.h"
#include "fault_injection.h"
#include "zuoef.h"

using zu::EncoderInstance;

namespace {

// Size of the job information block handed out by zuoefStartJob.
constexpr size_t kJobInfoBytes = 64;

// Null stays null, so each caller tests for it before use; any other handle must come from
// zuoefInit.
EncoderInstance* instance(void* handle) {
    return static_cast<EncoderInstance*>(handle);
}

void trace_start_job(int dev_type, int calib_type, const ParamNode* params) {
    if (!zu::trace_enabled()) return;
    zu::TraceRecord rec("zuoefStartJob");
    rec.num(dev_type).num(calib_type);
    size_t n = 0;
    // This walk runs before copy_params has looked at the list, so the node limit is what ends it
    // on an overlong or circular list.
    for (const ParamNode* p = params; p && n < zu::kMaxParamNodes; p = p->next, ++n)
        rec.line("param").text(p->name).text(p->value);
    rec.write();
}

}  // namespace

extern "C" void* zuoefInit(const char* printer_name, int mode) {
    zu::TraceRecord("zuoefInit").text(printer_name).num(mode).write();
    if (zu::should_fail("zuoefInit")) return nullptr;
    auto inst = std::make_unique<EncoderInstance>();
    // Constructing a std::string from a null pointer is undefined, hence the empty name.
    inst->printer_name = printer_name ? printer_name : "";
    return inst.release();
}

extern "C" int zuoefStartJob(void* handle, const ParamNode* params, int dev_type, int calib_type,
                             void** job_blocks) {
    trace_start_job(dev_type, calib_type, params);
    if (zu::should_fail("zuoefStartJob") || !handle || !job_blocks) return 1;
    // The copy is made before any state changes, so a list that copy_params refuses leaves an
    // earlier job and its page as they were.
    std::optional<zu::JobParams> copy = zu::copy_params(params);
    if (!copy) return 1;
    EncoderInstance* inst = instance(handle);
    // Ends a job that is still open, finishing its page before the parameters it was started with
    // are replaced. Its status is dropped and does not affect the new job.
    inst->close_job();
    inst->params = std::move(*copy);
    inst->cancelled = false;
    // The caller supplies room for two pointers. The first gets a zeroed block, the second a
    // calibration block when calib_type is positive and null otherwise.
    job_blocks[0] = std::calloc(1, kJobInfoBytes);
    job_blocks[1] = calib_type > 0 ? zu::new_calibration_block(calib_type) : nullptr;
    // If either allocation fails, both slots are released and cleared, so the caller is left with
    // no dangling pointer. close_job has already cleared job_open, so zuoefStartPage refuses pages
    // until a later start succeeds.
    if (!job_blocks[0] || (calib_type > 0 && !job_blocks[1])) {
        std::free(job_blocks[0]);
        zu::free_calibration_block(job_blocks[1]);
        job_blocks[0] = job_blocks[1] = nullptr;
        return 1;
    }
    inst->job_open = true;
    return 0;
}

extern "C" int zuoefEndJob(void* handle) {
    zu::TraceRecord("zuoefEndJob").write();
    // A failure here returns before close_job, so the job and its page stay open and zuoefTerm can
    // still finish them.
    if (zu::should_fail("zuoefEndJob") || !handle) return 1;
    return instance(handle)->close_job();
}

// Ends the instance; an injected failure is reported but the instance is
// released all the same, since the caller never uses the handle again.
extern "C" int zuoefTerm(void* handle) {
    zu::TraceRecord("zuoefTerm").write();
    bool fail = zu::should_fail("zuoefTerm");
    // The unique_ptr deletes the instance on return, after close_job has used it. A null handle
    // counts as success unless a fault is injected.
    std::unique_ptr<EncoderInstance> inst(instance(handle));
    int status = inst ? inst->close_job() : 0;
    return fail ? 1 : status;
}

extern "C" int zuoefCancelJob(void* handle) {
    zu::TraceRecord("zuoefCancelJob").write();
    if (zu::should_fail("zuoefCancelJob") || !handle) return 1;
    // Read only when a page starts, so a page already open keeps its output. The next successful
    // zuoefStartJob clears it.
    instance(handle)->cancelled = true;
    return 0;
}
