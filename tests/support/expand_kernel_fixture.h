// A test fixture that runs each test once on every expander kernel, skipping those this
// processor lacks, and puts back the kernel in use afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "codec/expand_kernels.h"

namespace norvak::test {

class OnEachExpandKernel : public testing::TestWithParam<ExpandKernel> {
protected:
    void SetUp() override {
        if (!expand_kernel_available(GetParam())) GTEST_SKIP() << "this processor lacks the kernel";
        before_ = use_expand_kernel(GetParam());
    }
    void TearDown() override { use_expand_kernel(before_); }

private:
    ExpandKernel before_ = ExpandKernel::portable;
};

inline auto every_expand_kernel() { return testing::Values(ExpandKernel::portable, ExpandKernel::avx2); }

inline std::string expand_kernel_name(const testing::TestParamInfo<ExpandKernel>& param) {
    return param.param == ExpandKernel::avx2 ? "avx2" : "portable";
}

}  // namespace norvak::test
