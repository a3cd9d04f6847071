// A fresh main window for each test, destroyed (with its shutdown sequence) afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/mainUnit.h"
#include "support/eventPump.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { form = std::make_unique<TmainForm>(); }
    void TearDown() override { form.reset(); }

    std::unique_ptr<TmainForm> form;
};
