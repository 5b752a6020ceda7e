// Writes a realistic record file for measuring: Chinese names and addresses
// of 20 to 40 characters, telephone numbers, 18-character document numbers,
// document types from the dialog's list, remarks, REAL sort numbers and some
// NULLs, all in one transaction.
//
//   generate_records <file.qv> <number of records> [seed]

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The record table exactly as the program creates it (UTF-8).
const char kCreateTable[] =
    "CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),"
    "邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),"
    "受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),"
    "备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float);";

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "桂英", "建华"};
const char* const kCompanyWords[] = {"自来水", "供水", "物业管理", "房地产开发", "机械制造", "食品加工", "商贸", "建筑工程", "纺织", "电子科技"};
const char* const kCities[] = {"江苏省南京市", "浙江省杭州市", "广东省广州市", "湖北省武汉市", "四川省成都市", "山东省济南市", "河南省郑州市", "湖南省长沙市"};
const char* const kDistricts[] = {"玄武区", "西湖区", "天河区", "江汉区", "锦江区", "历下区", "金水区", "岳麓区", "鼓楼区", "城关镇"};
const char* const kStreets[] = {"中山路", "人民大道", "解放路", "建设街", "和平里", "长江路", "新华街", "文化路", "青年路", "滨江大道"};
const char* const kDocTypes[] = {"身份证", "户口本", "军官证", "警官证", "护照", "驾驶证"};
const char* const kRemarks[] = {"新装水表", "过户", "更换水表", "申请减免", "欠费已缴清", "地址变更", "", "加装二次供水设备"};

template <typename T, size_t N>
const char* Pick(std::mt19937& random, const T (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

std::string Digits(std::mt19937& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
    return digits;
}

std::string Name(std::mt19937& random)
{
    // One in five customers is a company, the rest people.
    if (std::uniform_int_distribution<int>(0, 4)(random) == 0)
        return std::string(Pick(random, kCities)) + Pick(random, kCompanyWords) + "有限公司";
    return std::string(Pick(random, kSurnames)) + Pick(random, kGivenNames) + Pick(random, kGivenNames);
}

std::string Address(std::mt19937& random)
{
    // 20 to 40 characters: province and city, district, street and number,
    // building, unit and room.
    std::string address = std::string(Pick(random, kCities)) + Pick(random, kDistricts) + Pick(random, kStreets);
    address += std::to_string(std::uniform_int_distribution<int>(1, 999)(random)) + "号";
    address += Pick(random, kStreets);
    address += "小区" + std::to_string(std::uniform_int_distribution<int>(1, 40)(random)) + "栋";
    address += std::to_string(std::uniform_int_distribution<int>(1, 6)(random)) + "单元";
    address += std::to_string(std::uniform_int_distribution<int>(101, 2899)(random)) + "室";
    return address;
}

bool Check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "generate_records: %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: generate_records <file.qv> <number of records> [seed]\n");
        return 2;
    }
    const long count = std::atol(argv[2]);
    std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 20261212u);
    std::remove(argv[1]);

    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = Check(sqlite3_open(argv[1], &db), db, "open")
           && Check(sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr), db, "create table")
           && Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin")
           && Check(sqlite3_prepare_v2(db,
                  "insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values (?,?,?,?,?,?,?,?,?)",
                  -1, &insert, nullptr), db, "prepare");
    for (long id = 1; ok && id <= count; ++id) {
        const std::string name = Name(random);
        const std::string address = Address(random);
        const std::string postcode = Digits(random, 6);
        std::string phone = "1";
        phone += Digits(random, 10);
        const std::string document = Digits(random, 17) + (std::uniform_int_distribution<int>(0, 10)(random) == 0 ? "X" : Digits(random, 1));
        // About one record in twenty was written by another tool and has
        // NULLs where the program would write empty texts.
        const bool sparse = std::uniform_int_distribution<int>(0, 19)(random) == 0;
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, address.c_str(), -1, SQLITE_TRANSIENT);
        if (sparse) {
            sqlite3_bind_null(insert, 4);
            sqlite3_bind_null(insert, 8);
            sqlite3_bind_null(insert, 9);
        } else {
            sqlite3_bind_text(insert, 4, postcode.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, Pick(random, kRemarks), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 9, static_cast<double>(id % 1000) + 0.5 * static_cast<double>(id % 2));
        }
        sqlite3_bind_text(insert, 5, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, Pick(random, kDocTypes), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, document.c_str(), -1, SQLITE_TRANSIENT);
        ok = Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
