// SPDX-License-Identifier: MIT
// main of the test programs that need PostgreSQL: one throwaway cluster for all their tests.
#include "throwaway_cluster.h"

#include <gtest/gtest.h>
#include <iostream>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    try {
        torvel::test::ThrowawayCluster cluster;
        return RUN_ALL_TESTS();
    } catch (const std::exception &e) {
        std::cerr << "no throwaway PostgreSQL cluster: " << e.what() << "\n";
        return 1;
    }
}
