#pragma once

#include "TestServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace zentor::testing
{

/** Starts the suite's firmware server once; every test then works in a folder of its own. */
class ServerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer> (TestServer::Certificate::trusted); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_NE (server, nullptr);
        ASSERT_TRUE (server->getStartError().isEmpty()) << server->getStartError();
    }

    static inline std::unique_ptr<TestServer> server;
};

} // namespace zentor::testing
