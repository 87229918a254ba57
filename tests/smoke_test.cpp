/*
 * Converts a kit whose keys section is empty and expects the standard fields with patch 16.
 */
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "kit_run.h"

TEST(Smoke, ConvertsAHeaderWithEmptyBody)
{
    dump_fields f = std_fields();
    f.patch = 16;
    expect_converted(run_kit(std::string(std_header) + "patchnum = 16;\nkeys:\n"), f);
}
