#pragma once
// Each store test works in a temporary folder of its own, removed afterwards,
// and looks at its record files with SQLite directly.

#include "Statement.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

class StoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }

    void TearDown() override
    {
        CloseDatabase(m_db);
        std::filesystem::remove_all(m_folder);
    }

    // The UTF-8 path of a file in the test's folder.
    std::string PathOf(const char* name) const { return (m_folder / name).string(); }

    // Opens (creating) a database in the test's folder as the test's own,
    // closing the one opened before, and runs `setup` (UTF-8 SQL) on it.
    sqlite3* Open(const char* name, const std::string& setup = "")
    {
        CloseDatabase(m_db);
        m_db = nullptr;
        EXPECT_EQ(OpenDatabase(PathOf(name).c_str(), &m_db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, setup.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
        sqlite3_free(message);
        return m_db;
    }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Every cell of a result, header first, row by row; nullopt for NULL.
    static std::vector<std::optional<std::string>> Cells(const ResultTable& table)
    {
        std::vector<std::optional<std::string>> cells;
        for (int row = 0; row <= table.RowCount(); ++row)
            for (int column = 0; column < table.ColumnCount(); ++column) {
                const char* cell = table.Cell(row, column);
                cells.push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
            }
        return cells;
    }

    std::filesystem::path m_folder;
    sqlite3* m_db = nullptr;
};
