#pragma once
// What a printed PDF file holds, read with poppler's command-line tools.

#include "HelperProgram.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdf {

// The standard output of a poppler tool; a failure when it does not run.
inline QString Run(const QString& tool, const QStringList& arguments)
{
    std::vector<std::string> command{tool.toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    const HelperRun run = RunHelperProgram(command);
    if (!run.ended || run.exitCode != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << run.err;
        return QString();
    }
    return QString::fromStdString(run.out);
}

// A field of pdfinfo's report ("Pages", "Page size" ...).
inline QString Info(const QString& file, const QString& field)
{
    const QRegularExpression line(u'^' + QRegularExpression::escape(field) + QStringLiteral(":\\s*(.*)$"),
                                  QRegularExpression::MultilineOption);
    return line.match(Run(QStringLiteral("pdfinfo"), {file})).captured(1).trimmed();
}

inline int PageCount(const QString& file)
{
    return Info(file, QStringLiteral("Pages")).toInt();
}

// The text of one page (from 1), in reading order. The toolkit's PDF writer
// names a glyph that a CJK radical shares with an ideograph after the
// radical; of the program's own texts only 页 meets that (it comes out as
// the radical U+2EDA), and is given back here. Test texts avoid characters
// that are radicals too.
inline QString PageText(const QString& file, int page)
{
    return Run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")})
        .replace(QChar(0x2EDA), QChar(0x9875));
}

// A word as placed on its page, in points from the page's top left.
struct Word {
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Every word of every page, with the page's size in points.
inline std::vector<Word> Words(const QString& file, double* pageWidth, double* pageHeight)
{
    const QString html = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    std::vector<Word> words;
    const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (const QString& line : html.split(u'\n')) {
        if (const auto match = pageTag.match(line); match.hasMatch()) {
            ++page;
            *pageWidth = match.captured(1).toDouble();
            *pageHeight = match.captured(2).toDouble();
        } else if (const auto word = wordTag.match(line); word.hasMatch()) {
            words.push_back({page, word.captured(1).toDouble(), word.captured(2).toDouble(), word.captured(3).toDouble(),
                             word.captured(4).toDouble(), word.captured(5)});
        }
    }
    return words;
}

} // namespace pdf
