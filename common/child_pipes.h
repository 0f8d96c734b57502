// SPDX-License-Identifier: Apache-2.0
// Starting a child with pipes between it and the caller, on top of
// start_child (child_start.h): the pipes are made first, so that the
// numbers of the child's ends can go on its command line; the child gets
// its ends where the caller asks, and once the start has returned the
// caller holds only its own ends.
//
// Contract:
// - Both ends of every pipe are close-on-exec in the caller: no other child
//   inherits them; each child gets only the ends placed for it.
// - start_with_pipes places each pipe's child end at its target (at its own
//   number with kSameNumber) besides the request's own placements, then
//   closes the child ends in the caller, in the order of `pipes`, whether or
//   not the child started. The caller's ends stay open in every case.
// - With FailedChild::kReap, a child whose exec (or a step before it) failed
//   is waited for and the result has pid -1 and the exec's errno; with
//   kKeep the caller gets its pid and waits for it itself.
// - Requests carry at most kMaxChildPlacements placements in all; a request
//   with more fails with EINVAL and no child.
#pragma once

#include <span>

#include "child_start.h"
#include "owned_fd.h"

/// One pipe between the caller and a child still to be started.
class ChildPipe {
  public:
    /// Which way the bytes go: kToChild, the child reads its end.
    enum class Direction { kToChild, kFromChild };
    /// Target of a child end that keeps its own number in the child.
    static constexpr int kSameNumber = -1;

    /// Makes the pipe; false (errno set) when none can be made.
    bool open(Direction direction, int target = kSameNumber);
    /// The child's end, as numbered in the caller (-1 once closed).
    int child_fd() const { return child_.get(); }
    /// Where the child gets its end.
    int target() const { return target_ == kSameNumber ? child_.get() : target_; }
    /// The caller's end.
    Fd& own() { return own_; }
    /// Closes the child's end in the caller.
    void close_child_end() { child_.reset(); }

  private:
    Fd own_;
    Fd child_;
    int target_ = kSameNumber;
};

enum class FailedChild { kKeep, kReap };

/// Starts `request` with the child ends of `pipes` placed as described above.
ChildStart start_with_pipes(const ChildRequest& request, std::span<ChildPipe> pipes,
                            FailedChild failed);
