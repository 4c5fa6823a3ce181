#include <gtest/gtest.h>

#include "link/Km5534Api.h"

namespace {

int32_t FakeStatus() { return 1; }

TEST(Km5534Binding, InstalledTableIsUsedByTheShortCalls) {
    kmlink::Km5534Api api{};
    api.Status = &FakeStatus;
    kmlink::SetKm5534Api(api);
    EXPECT_EQ(Km5534Status(), 1);
    kmlink::UnbindKm5534Library();
    EXPECT_EQ(kmlink::Km().Status, nullptr);
}

}  // namespace
