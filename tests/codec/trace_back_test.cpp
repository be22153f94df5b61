// The trace back refuses a parse's steps that would lead it out of the content.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/internal_fault.h"
#include "codec/pack/path.h"
#include "codec/pack/steps.h"
#include "support/plain_memory.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kPlainMemory;

// Steps that would lead the trace back out of the content are refused, not followed: the
// stream is sized by the parse's bits and written without further checks.
TEST(TraceBack, RefusesStepsThatLeaveTheContent) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // nodes 0..n
        std::vector<LongSource> long_sources;
    };
    const Case cases[] = {
        {"a copy longer than the way back", {0, 0, 0, static_cast<Step>(make_step(5, 1))}, {}},
        {"a long copy with no source listed", {0, 0, 0, kLongCopy}, {}},
        {"a long copy whose source comes later", {0, 0, 0, kLongCopy}, {{4, 0, 1}}},
        {"a long copy from beyond its node", {0, 0, 0, kLongCopy}, {{3, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parse parse;
        parse.steps = allocate_steps(c.steps.size(), kPlainMemory);
        std::copy(c.steps.begin(), c.steps.end(), parse.steps.get());
        parse.long_sources = c.long_sources;
        EXPECT_THROW(trace_back(parse, static_cast<Position>(c.steps.size() - 1)), InternalFault);
    }
}

}  // namespace
}  // namespace norvak::pack
