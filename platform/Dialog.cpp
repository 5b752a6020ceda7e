#include "Dialog.h"

#include "DialogTextEntry.h"
#include "OperatorSeam.h"
#include "QtResources.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The size of an icon control: the icon's own, whatever the template says.
constexpr int kIconSize = 32;

// The dialog's widget. Esc and the close box cancel through the dialog's
// OnCancel, which may keep it open.
class TemplateDialog final : public QDialog {
public:
    TemplateDialog(CDialog& owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}
    void reject() override { m_owner.OnCancel(); }

    // Run once the next time the dialog appears.
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // After the window has taken its focus back on being shown again.
        if (onShow)
            QTimer::singleShot(0, this, std::exchange(onShow, nullptr));
    }

private:
    CDialog& m_owner;
};

// Turns dialog units into pixels of the dialog's font: a horizontal unit is a
// quarter of the average width of the Latin letters, a vertical unit an
// eighth of the font's height. Both edges of a rectangle are converted, so
// that neighbouring controls stay flush.
struct DialogUnits {
    int baseX;
    int baseY;

    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = (letters / 26 + 1) / 2;
        baseY = metrics.height();
    }
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(QPoint(X(x), Y(y)), QPoint(X(x + cx) - 1, Y(y + cy) - 1)); }
};

// "MS Shell Dlg" names the system's dialog font, here the desktop's own; it
// is never smaller than the template asks.
QFont DialogFont(const DialogResource& resource)
{
    QFont font = QApplication::font();
    const QString family = ToQString(resource.fontName);
    if (!family.startsWith(u"MS Shell Dlg"))
        font.setFamily(family);
    if (font.pointSizeF() < resource.pointSize)
        font.setPointSize(resource.pointSize);
    return font;
}

bool TakesFocus(const DialogItemResource& item)
{
    return item.kind != ControlKind::Label && item.kind != ControlKind::Icon && (item.style & WS_TABSTOP) != 0;
}

// The name a label gives its field: its text without the closing colon.
QString FieldName(const QString& labelText)
{
    QString name = labelText.trimmed();
    while (name.endsWith(u':') || name.endsWith(u'：'))
        name.chop(1);
    return name;
}

QWidget* CreateControl(const DialogItemResource& item, QDialog* dialog, const DialogUnits& units)
{
    const QString text = ToQString(item.text ? item.text : "");
    const QRect rect = units.Rect(item.x, item.y, item.cx, item.cy);
    QWidget* control = nullptr;
    switch (item.kind) {
    case ControlKind::Edit: {
        auto* edit = new DialogLineEdit(dialog);
        edit->setFrame((item.style & WS_BORDER) != 0);
        // A password field hides what is typed; its label still names it.
        if (item.style & ES_PASSWORD)
            edit->setEchoMode(QLineEdit::Password);
        edit->setGeometry(rect);
        control = edit;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(dialog);
        if ((item.style & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST) {
            combo->setLineEdit(new DialogLineEdit(combo));
            // The value is what the operator typed: nothing completes it.
            combo->setCompleter(nullptr);
        }
        // Typed texts never join the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The template's height is that of the dropped list; the closed box
        // is as tall as its font makes it.
        const int fieldHeight = combo->sizeHint().height();
        combo->setGeometry(rect.x(), rect.y(), rect.width(), fieldHeight);
        combo->setMaxVisibleItems(std::max(1, (rect.height() - fieldHeight) / QFontMetrics(dialog->font()).height()));
        control = combo;
        break;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setAutoDefault(true);
        button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
        button->setGeometry(rect);
        control = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, dialog);
        box->setGeometry(rect);
        control = box;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(dialog);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(text);
        label->setGeometry(rect);
        control = label;
        break;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(dialog);
        label->setPixmap(LoadIconResource(item.iconId).pixmap(kIconSize, kIconSize));
        label->setGeometry(rect.x(), rect.y(), kIconSize, kIconSize);
        control = label;
        break;
    }
    }
    if (item.kind != ControlKind::Label && item.kind != ControlKind::Icon)
        control->setFocusPolicy(TakesFocus(item) ? Qt::StrongFocus : Qt::ClickFocus);
    return control;
}

// The field a label names: the one to its right on its line, which screen
// readers then announce with the label's text, and which the label gives
// as the field it labels.
QWidget* FieldOfLabel(std::span<const DialogItemResource> items, const std::vector<QWidget*>& widgets, size_t label)
{
    const QRect labelRect = widgets[label]->geometry();
    QWidget* field = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const ControlKind kind = items[i].kind;
        if (kind != ControlKind::Edit && kind != ControlKind::ComboBox && kind != ControlKind::CheckBox)
            continue;
        const QRect rect = widgets[i]->geometry();
        const bool onLine = rect.top() <= labelRect.center().y() && labelRect.center().y() <= rect.bottom();
        if (onLine && rect.left() > labelRect.right() && (!field || rect.left() < field->geometry().left()))
            field = widgets[i];
    }
    return field;
}

void NameFieldsByLabels(std::span<const DialogItemResource> items, const std::vector<QWidget*>& widgets)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != ControlKind::Label)
            continue;
        if (QWidget* field = FieldOfLabel(items, widgets, i)) {
            auto* label = static_cast<QLabel*>(widgets[i]);
            field->setAccessibleName(FieldName(label->text()));
            label->setBuddy(field);
        }
    }
}

} // namespace

struct CDialog::Impl {
    const DialogResource* resource = nullptr;
    QPointer<QDialog> widget;
    // One object for each control of the template, in template order, which
    // GetDlgItem hands out. They live as long as the dialog object and its
    // widget, which are kept from one showing to the next, so a pointer the
    // program keeps never dangles.
    std::vector<std::unique_ptr<CWnd>> controls;
    bool ended = false;
    int result = IDCANCEL;

    void Build(CDialog& dialog, QDialog* dialogWidget);
    void FocusFirstControl() const;
};

void CDialog::Impl::Build(CDialog& dialog, QDialog* dialogWidget)
{
    const DialogResource& templ = *resource;
    dialogWidget->setWindowTitle(ToQString(templ.caption));
    dialogWidget->setFont(DialogFont(templ));
    const DialogUnits units(dialogWidget->font());
    dialogWidget->setFixedSize(units.X(templ.cx), units.Y(templ.cy));

    // Controls are made in template order, which makes it the order of Tab.
    std::vector<QWidget*> widgets;
    for (const DialogItemResource& item : templ.items) {
        QWidget* control = CreateControl(item, dialogWidget, units);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, dialogWidget, [&dialog, id] {
                if (id == IDOK)
                    dialog.OnOK();
                else if (id == IDCANCEL)
                    dialog.OnCancel();
            });
        }
        widgets.push_back(control);
    }
    NameFieldsByLabels(templ.items, widgets);

    controls.resize(widgets.size());
    for (size_t i = 0; i < widgets.size(); ++i) {
        if (!controls[i])
            controls[i] = std::make_unique<CWnd>();
        controls[i]->SetDlgCtrlID(templ.items[i].id);
        controls[i]->Attach(HandleOf(widgets[i]));
        // A list holds the template's initial entries, in order. Typed texts
        // never join it, so it keeps them through every showing.
        if (auto* combo = qobject_cast<QComboBox*>(widgets[i]))
            for (const char* entry : templ.items[i].initialList)
                combo->addItem(ToQString(entry));
    }
}

void CDialog::Impl::FocusFirstControl() const
{
    const auto items = resource->items;
    for (size_t i = 0; i < items.size(); ++i) {
        QWidget* control = WidgetOf(*controls[i]);
        if (!TakesFocus(items[i]) || !control->isEnabled())
            continue;
        control->setFocus(Qt::TabFocusReason);
        if (DialogLineEdit* field = TextFieldOf(control))
            field->selectAll();
        return;
    }
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDTemplate(templateId), m_pParentWnd(parent), m_impl(std::make_unique<Impl>())
{
}

CDialog::~CDialog() = default;

CWnd* CDialog::GetDlgItem(int id) const
{
    for (const auto& control : m_impl->controls)
        if (control->GetDlgCtrlID() == id && control->GetSafeHwnd())
            return control.get();
    return nullptr;
}

int CDialog::DoModal()
{
    m_impl->resource = AfxFindDialog(m_nIDTemplate);
    if (!m_impl->resource)
        return -1;

    const DWORD style = m_impl->resource->style;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Without a parent of its own, the dialog is kept above the main window,
    // which it blocks while it is shown.
    // The dialog is built at its first showing and kept for the next ones of
    // the same object (a command may show its dialog again and again); each
    // showing starts afresh from OnInitDialog.
    auto* widget = static_cast<TemplateDialog*>(m_impl->widget.data());
    if (!widget) {
        CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
        widget = new TemplateDialog(*this, WidgetOf(owner), flags);
        m_impl->widget = widget;
        m_impl->Build(*this, widget);
        Attach(HandleOf(widget));
    }
    m_impl->ended = false;
    m_impl->result = IDCANCEL;

    if (OnInitDialog()) {
        m_impl->FocusFirstControl();
        // A dialog shown again gets its focus back only once it is up.
        widget->onShow = [impl = m_impl.get()] { impl->FocusFirstControl(); };
    }
    return m_impl->ended ? m_impl->result : OperatorSeam::Host().DoModal(*this, *widget);
}

BOOL CDialog::OnInitDialog()
{
    // No entry of a list is selected yet, and nothing is typed in its field.
    for (const auto& control : m_impl->controls) {
        auto* combo = qobject_cast<QComboBox*>(WidgetOf(*control));
        if (!combo)
            continue;
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result)
{
    m_impl->ended = true;
    m_impl->result = result;
    if (QDialog* widget = m_impl->widget)
        widget->done(result);
}
