// Measures the record list alone on the offscreen platform: filling it the
// way the row loader does, the resident memory its rows take, and the single
// operations the commands make on a full list.
//
//   list_benchmark [number of rows]      (default 1000000)

#include "ListCtrl.h"
#include "QtWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Kilobytes of a field of /proc/self/status ("VmRSS:", "VmHWM:").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

const char* const kNames[] = {"王伟", "李芳芳", "张秀英", "刘建华", "陈静", "江苏省南京市自来水有限公司", "湖北省武汉市物业管理有限公司"};
const char* const kCities[] = {"江苏省南京市", "浙江省杭州市", "广东省广州市", "湖北省武汉市", "四川省成都市"};
const char* const kDistricts[] = {"玄武区", "西湖区", "天河区", "江汉区", "锦江区", "鼓楼区"};
const char* const kStreets[] = {"中山路", "人民大道", "解放路", "建设街", "长江路", "滨江大道"};
const char* const kDocTypes[] = {"身份证", "户口本", "军官证", "护照"};
const char* const kRemarks[] = {"新装水表", "过户", "更换水表", "", "欠费已缴清", "加装二次供水设备"};

// Cells 1 to 8 of a row, as CP936 texts of the lengths a record file holds
// (about 130 bytes a row with the ID).
using Cells = std::vector<std::string>;

std::vector<Cells> SampleRows(size_t count)
{
    std::mt19937 random(20261212u);
    auto pick = [&random](const auto& list) { return std::string(list[random() % std::size(list)]); };
    auto digits = [&random](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += static_cast<char>('0' + random() % 10);
        return text;
    };
    std::vector<Cells> rows;
    for (size_t i = 0; i < count; ++i) {
        const std::string address = pick(kCities) + pick(kDistricts) + pick(kStreets) + std::to_string(random() % 999 + 1) + "号" + pick(kStreets) + "小区" +
                                    std::to_string(random() % 40 + 1) + "栋" + std::to_string(random() % 6 + 1) + "单元" +
                                    std::to_string(random() % 2800 + 101) + "室";
        rows.push_back({pick(kNames), address, digits(6), "1" + digits(10), pick(kDocTypes), digits(18), pick(kRemarks),
                        std::to_string(random() % 1000) + ".5"});
    }
    return rows;
}

// Appends `count` rows exactly as the row loader lists a file: one InsertItem
// at the end, then the texts of columns 1 to 8.
void Fill(CListCtrl& list, const std::vector<Cells>& samples, int count)
{
    for (int row = 0; row < count; ++row) {
        const std::string id = std::to_string(count - row);
        const int item = list.InsertItem(list.GetItemCount(), id.c_str());
        const Cells& cells = samples[static_cast<size_t>(row) % samples.size()];
        for (int column = 1; column < 9; ++column)
            list.SetItemText(item, column, cells[static_cast<size_t>(column - 1)].c_str());
    }
}

double Ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Median of `runs` measurements of `work`, each after `prepare` (not timed).
double Median(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        times.push_back(Ms(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, double ms) { std::printf("%-52s %10.3f ms\n", what, ms); }

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::vector<Cells> samples = SampleRows(4096);

    static const char* const kHeaders[] = {"ID", "名称", "地址", "邮编", "电话", "证件名称", "证件号", "备注", "序号"};
    static const int kWidths[] = {100, 200, 500, 100, 150, 100, 200, 300, 150};
    CListCtrl list;
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE, CRect{0, 0, 1600, 900}, nullptr, 101);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < 9; ++column)
        list.InsertColumn(column, kHeaders[column], LVCFMT_LEFT, kWidths[column]);
    auto* view = static_cast<QAbstractItemView*>(WidgetOf(list));
    view->show();
    QApplication::processEvents();
    auto paint = [view] { view->viewport()->repaint(); };

    size_t sampleBytes = 0;
    for (const Cells& cells : samples)
        for (const std::string& text : cells)
            sampleBytes += text.size();
    std::printf("list of %d rows of nine texts, %.0f bytes of text a row\n\n", count,
                static_cast<double>(sampleBytes) / static_cast<double>(samples.size()) + std::to_string(count).size());
    const long rssBefore = StatusKb("VmRSS:");
    std::printf("%-52s %10.1f MB\n", "resident before filling (toolkit and samples)", Mb(rssBefore));
    Report("fill (InsertItem at the end + 8 SetItemText a row)", Ms([&] { Fill(list, samples, count); }));
    Report("back in the event loop: rows shown, first paint", Ms([&] {
        QApplication::processEvents();
        paint();
    }));
    const long rssFilled = StatusKb("VmRSS:");
    std::printf("%-52s %10.1f MB (%.0f bytes a row)\n", "resident memory taken by the rows", Mb(rssFilled - rssBefore),
                static_cast<double>(rssFilled - rssBefore) * 1024.0 / count);
    std::printf("%-52s %10.1f MB\n", "of which blocks holding the texts", static_cast<double>(list.RowBytes()) / (1024.0 * 1024.0));

    const int middle = count / 2;
    const Cells& cells = samples[7];
    auto settle = [] { QApplication::processEvents(); };
    Report("paint one screen after scrolling to the middle", Median(9, [&] {
        list.EnsureVisible(middle + (std::rand() % 1000), FALSE);
        settle();
    }, paint));
    Report("scroll by one page and paint", Median(9, settle, [&] {
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        paint();
    }));
    Report("InsertItem(0) + 8 SetItemText (a record added)", Median(9, settle, [&] {
        const int item = list.InsertItem(0, "1000001");
        for (int column = 1; column < 9; ++column)
            list.SetItemText(item, column, cells[static_cast<size_t>(column - 1)].c_str());
    }));
    Report("9 SetItemText on the middle row (a record modified)", Median(9, settle, [&] {
        list.SetItemText(middle, 0, "500000");
        for (int column = 1; column < 9; ++column)
            list.SetItemText(middle, column, cells[static_cast<size_t>(column - 1)].c_str());
    }));
    Report("DeleteItem(middle)", Median(9, settle, [&] { list.DeleteItem(middle); }));
    Report("DeleteItem(middle), then the list repainted", Median(9, settle, [&] {
        list.DeleteItem(middle);
        paint();
    }));
    Report("InsertItem(0) + 8 SetItemText, then repainted", Median(9, settle, [&] {
        const int item = list.InsertItem(0, "1000001");
        for (int column = 1; column < 9; ++column)
            list.SetItemText(item, column, cells[static_cast<size_t>(column - 1)].c_str());
        settle();
        paint();
    }));
    Report("DeleteItem(middle) with the middle row selected", Median(9, [&] {
        list.SetItemState(middle, LVIS_SELECTED, LVIS_SELECTED);
        settle();
    }, [&] { list.DeleteItem(middle); }));

    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    Report("GetSelectedCount with every row selected", Median(9, settle, [&] { list.GetSelectedCount(); }));
    Report("GetNextItem(-1, LVNI_SELECTED), every row selected", Median(9, settle, [&] { list.GetNextItem(-1, LVNI_SELECTED); }));
    list.SetItemState(-1, 0, LVIS_SELECTED);

    auto select100 = [&] {
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < 100; ++i)
            list.SetItemState(i * (list.GetItemCount() / 100), LVIS_SELECTED, LVIS_SELECTED);
        settle();
    };
    Report("delete 100 scattered selected rows, one by one", Median(5, select100, [&] {
        for (int item; (item = list.GetNextItem(-1, LVNI_SELECTED)) != -1;)
            list.DeleteItem(item);
    }));

    const long rssWorked = StatusKb("VmRSS:");
    Report("DeleteAllItems", Ms([&] { list.DeleteAllItems(); }));
    std::printf("%-52s %10.1f MB\n", "resident after DeleteAllItems (from before filling)", Mb(StatusKb("VmRSS:") - rssBefore));
    std::printf("%-52s %10.1f MB\n", "resident before DeleteAllItems (from before filling)", Mb(rssWorked - rssBefore));
    Report("fill again into the emptied list", Ms([&] { Fill(list, samples, count); }));
    std::printf("%-52s %10.1f MB\n", "peak resident of the process", Mb(StatusKb("VmHWM:")));
    return 0;
}
