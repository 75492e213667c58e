// SPDX-License-Identifier: MIT
// TFileDescriptor: each descriptor closed exactly once, by its last owner.
#include "TTestSystem.h"
#include "UFileDescriptor.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The two ends of a fresh pipe, owned by the test until handed over.
struct TPipe : TPipeEnds
{
    TPipe() : TPipeEnds(MakePipe()) { }
};

TEST(FileDescriptor, ClosesWhenItGoesAway)
{
    const TPipe pipe;
    ASSERT_GE(pipe.Read, 0);
    {
        TFileDescriptor read(pipe.Read);
        TFileDescriptor write(pipe.Write);
        EXPECT_TRUE(read.IsOpen());
        EXPECT_EQ(read.Get(), pipe.Read);
    }
    EXPECT_FALSE(IsOpenInTheProcess(pipe.Read));
    EXPECT_FALSE(IsOpenInTheProcess(pipe.Write));
}

TEST(FileDescriptor, MoveHandsTheDescriptorOver)
{
    const TPipe pipe;
    TFileDescriptor write(pipe.Write);
    TFileDescriptor first(pipe.Read);
    TFileDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen()); // NOLINT: moved-from is empty by contract
    EXPECT_EQ(second.Get(), pipe.Read);
    first = TFileDescriptor();
    EXPECT_TRUE(IsOpenInTheProcess(pipe.Read)); // the empty one closed nothing
    second = std::move(write); // the descriptor held before is closed
    EXPECT_FALSE(IsOpenInTheProcess(pipe.Read));
    EXPECT_EQ(second.Get(), pipe.Write);
    EXPECT_TRUE(IsOpenInTheProcess(pipe.Write));
}

TEST(FileDescriptor, ReleaseGivesUpWithoutClosing)
{
    const TPipe pipe;
    TFileDescriptor write(pipe.Write);
    int released = -1;
    {
        TFileDescriptor read(pipe.Read);
        released = read.Release();
        EXPECT_FALSE(read.IsOpen());
    }
    EXPECT_EQ(released, pipe.Read);
    EXPECT_TRUE(IsOpenInTheProcess(pipe.Read));
    CloseDescriptor(released);
}

TEST(FileDescriptor, ResetClosesTheOldOneButNotTheSame)
{
    const TPipe pipe;
    TFileDescriptor owner(pipe.Read);
    owner.Reset(pipe.Read);
    EXPECT_TRUE(IsOpenInTheProcess(pipe.Read));
    owner.Reset(pipe.Write);
    EXPECT_FALSE(IsOpenInTheProcess(pipe.Read));
    owner.Reset();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_FALSE(IsOpenInTheProcess(pipe.Write));
}

} // namespace
