#pragma once
// The whole program on a register of the tests' PostgreSQL server, a
// database of each test's own (TestRegister), made before the test and
// dropped after it.

#include "RecordTest.h"
#include "TestServer.h"

#include <unistd.h>

#include <memory>
#include <string>

class ServerTest : public RecordTest {
protected:
    // `prefix` begins the name of each test's database.
    explicit ServerTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override
    {
        RecordTest::SetUp();
        static int made = 0;
        m_register = std::make_unique<TestRegister>(m_prefix + std::to_string(getpid()) + "_" + std::to_string(++made),
                                                    SetsUpRegister());
        ASSERT_TRUE(m_register->Ready());
    }
    void TearDown() override
    {
        RecordTest::TearDown();
        m_register.reset();
    }
    // False for a database without a register, the first counter's own.
    virtual bool SetsUpRegister() const { return true; }

    TestRegister& Server() const { return *m_register; }

    // The connect dialog, filled in with the login of `who` and `password`
    // as the operator fills it, and confirmed.
    void ExpectLogin(const std::string& who, const char* password)
    {
        const CString host = Server().HostAndPort().c_str();
        const CString database = Server().Database().c_str();
        const CString user = Server().Login(who).c_str();
        m_operator.ExpectDialog(IDD_CONNECT, [=](DialogDriver& d) {
            d.Fill(IDC_SERVER_HOST, host);
            d.Fill(IDC_SERVER_DATABASE, database);
            d.Fill(IDC_SERVER_USER, user);
            d.Fill(IDC_SERVER_PASSWORD, password);
            d.Click(IDOK);
        });
    }

private:
    std::string m_prefix;
    std::unique_ptr<TestRegister> m_register;
};
