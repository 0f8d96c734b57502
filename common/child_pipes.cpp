// SPDX-License-Identifier: Apache-2.0
#include "child_pipes.h"

#include <cerrno>

#include "child_wait.h"

// The members change only after both ends exist, so a failed call leaves them as they were.
bool ChildPipe::open(Direction direction, int target) {
    Fd read_end, write_end;
    if (!make_pipe(&read_end, &write_end)) return false;
    const bool to_child = direction == Direction::kToChild;
    child_ = std::move(to_child ? read_end : write_end);
    own_ = std::move(to_child ? write_end : read_end);
    target_ = target;
    return true;
}

ChildStart start_with_pipes(const ChildRequest& request, std::span<ChildPipe> pipes,
                            FailedChild failed) {
    ChildStart started;
    ChildPlacement placements[kMaxChildPlacements];
    std::size_t count = 0;
    // Checked before copying, since the array is fixed: two request placements and three pipes
    // need five slots.
    if (request.placements.size() + pipes.size() <= kMaxChildPlacements) {
        for (const ChildPlacement& place : request.placements) placements[count++] = place;
        // target() turns kSameNumber into the child end's current number, so this must run before
        // the ends are closed.
        for (const ChildPipe& pipe : pipes) placements[count++] = {pipe.child_fd(), pipe.target()};
        ChildRequest with_pipes = request;
        with_pipes.placements = {placements, count};
        started = start_child(with_pipes);
    } else {
        started.error = EINVAL;
    }
    // A write end still open here would keep the caller from reading end of file.
    for (ChildPipe& pipe : pipes) pipe.close_child_end();
    return failed == FailedChild::kReap ? reap_failed_start(started) : started;
}
