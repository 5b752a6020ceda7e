#pragma once
// Names each case of a parameterised test by its `name` field, so that the
// log says which case ran ("Cases/TrimTest.WalksCp936Characters/fullWidthSpace")
// rather than its place in the table or its bytes.

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
