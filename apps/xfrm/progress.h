// What the progress line of a long run says: the rows written of the worksheet's rows, and
// where the transform's for loops are (their variable, and of how many when the bounds are
// plain numbers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LoopCounter {
    std::string variable;
    double first = 0, last = 0, step = 1;
    bool bounded = false; // the bounds are plain numbers: the number of passes is known
};

struct ProgressPlan {
    int64_t rows = 0;               // the worksheet's rows of data: the total
    std::vector<LoopCounter> loops; // the for loops, in the order of the text
};

// The plan for a transform text over a worksheet of rows data rows.
ProgressPlan PlanProgress(std::string_view transformText, int64_t rows);

// "row 1200 of 40000", "i = 5000 of 100000", both, or "" when nothing is known yet. row
// is the last row written, counted from 1 (0 = none yet).
std::string DescribeProgress(const ProgressPlan &plan, int64_t row);
