#include "settings/TrigramColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "liuyao_ui/HexagramViews.h"
#include "settings/SettingsPageFrame.h"
#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/Log.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::settingsui {

namespace s = norvak::settings;
using ui::px;
using ui::uiFont;

const std::array<TrigramColorSetting, 8>& trigramColorSettings() {
    static const std::array<TrigramColorSetting, 8> table{{
        {"乾", s::dynamicColorQian, {true, true, true}},
        {"兑", s::dynamicColorDui, {false, true, true}},
        {"离", s::dynamicColorLi, {true, false, true}},
        {"震", s::dynamicColorZhen, {false, false, true}},
        {"巽", s::dynamicColorXun, {true, true, false}},
        {"坎", s::dynamicColorKan, {false, true, false}},
        {"艮", s::dynamicColorGen, {true, false, false}},
        {"坤", s::dynamicColorKun, {false, false, false}},
    }};
    return table;
}

// --- picker ---------------------------------------------------------------------------------------

// Saturation grows to the right, value upwards; a ring marks the picked point.
class SvArea : public QWidget {
public:
    SvArea(AppContext& ctx, ColorPicker* picker) : QWidget(picker), ctx_(ctx), picker_(picker) {
        setObjectName(QStringLiteral("svArea"));
        setCursor(Qt::CrossCursor);
        setFixedSize(px(ctx, 260), px(ctx, 208));
    }
    // The colour's point inside the area.
    QPointF pointOf(double s, double v) const { return {s * (width() - 1), (1 - v) * (height() - 1)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), px(ctx_, 4), px(ctx_, 4));
        p.setClipPath(clip);
        QLinearGradient across(0, 0, width(), 0);
        across.setColorAt(0, Qt::white);
        across.setColorAt(1, QColor::fromHsv(picker_->hue_, 255, 255));
        p.fillRect(rect(), across);
        QLinearGradient down(0, 0, 0, height());
        down.setColorAt(0, QColor(0, 0, 0, 0));
        down.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(rect(), down);
        p.setClipping(false);
        const QPointF at = pointOf(picker_->sat_, picker_->val_);
        const double r = px(ctx_, 7);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 120), 3));
        p.drawEllipse(at, r, r);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(at, r, r);
    }
    void mousePressEvent(QMouseEvent* e) override { pick(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) pick(e->position());
    }

private:
    void pick(QPointF at) {
        const double s = std::clamp(at.x() / std::max(1, width() - 1), 0.0, 1.0);
        const double v = 1 - std::clamp(at.y() / std::max(1, height() - 1), 0.0, 1.0);
        picker_->pickSv(s, v);
    }
    AppContext& ctx_;
    ColorPicker* picker_;
};

// The hues from red round to red, with a round thumb at the picked one.
class HueBar : public QWidget {
public:
    HueBar(AppContext& ctx, ColorPicker* picker) : QWidget(picker), ctx_(ctx), picker_(picker) {
        setObjectName(QStringLiteral("hueBar"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(px(ctx, 260), px(ctx, 24));
    }
    double xOf(int hue) const { return inset() + hue / 359.0 * (width() - 2 * inset()); }

protected:
    double inset() const { return height() / 2.0; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double track = height() * 0.5;
        const QRectF bar(0, (height() - track) / 2, width(), track);
        QLinearGradient g(inset(), 0, width() - inset(), 0);
        for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, track / 2, track / 2);
        const QPointF at(xOf(picker_->hue_), height() / 2.0);
        p.setBrush(QColor::fromHsv(picker_->hue_, 255, 255));
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(at, height() / 2.0 - 2, height() / 2.0 - 2);
    }
    void mousePressEvent(QMouseEvent* e) override { pick(e->position().x()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) pick(e->position().x());
    }

private:
    void pick(double x) {
        const double t = std::clamp((x - inset()) / std::max(1.0, width() - 2 * inset()), 0.0, 1.0);
        picker_->pickHue(int(std::lround(t * 359)));
    }
    AppContext& ctx_;
    ColorPicker* picker_;
};

namespace {
class Swatch : public QWidget {
public:
    Swatch(AppContext& ctx, std::function<QColor()> color, QWidget* parent)
        : QWidget(parent), ctx_(ctx), color_(std::move(color)) {
        setFixedSize(px(ctx, 32), px(ctx, 32));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::themeLineColor(ctx_.theme()), 1));
        p.setBrush(color_());
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    AppContext& ctx_;
    std::function<QColor()> color_;
};
}  // namespace

ColorPicker::ColorPicker(AppContext& ctx, const QColor& start, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("ColorPicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(px(ctx, 12));
    sv_ = new SvArea(ctx, this);
    hueBar_ = new HueBar(ctx, this);
    col->addWidget(sv_, 0, Qt::AlignHCenter);
    col->addWidget(hueBar_, 0, Qt::AlignHCenter);
    // The field row as wide as the area above it.
    auto* fieldRow = new QWidget(this);
    fieldRow->setFixedWidth(px(ctx, 260));
    auto* row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(ctx, 10));
    swatch_ = new Swatch(ctx, [this] { return color(); }, fieldRow);
    row->addWidget(swatch_);
    auto* hash = new QLabel(QStringLiteral("#"), fieldRow);
    hash->setFont(uiFont(ctx, 16));
    hash->setStyleSheet(QStringLiteral("color: %1;").arg(ui::themeSubtleTextColor(ctx.theme()).name()));
    row->addWidget(hash);
    hex_ = new QLineEdit(fieldRow);
    hex_->setObjectName(QStringLiteral("hexField"));
    hex_->setFont(uiFont(ctx, 16));
    hex_->setMaxLength(9);
    hex_->setMinimumHeight(px(ctx, 36));
    hex_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,8}")), hex_));
    row->addWidget(hex_, 1);
    col->addWidget(fieldRow, 0, Qt::AlignHCenter);
    connect(hex_, &QLineEdit::textEdited, this, [this](const QString& t) { typeHex(t); });
    setColor(start);
}

QColor ColorPicker::color() const {
    if (exact_) return *exact_;
    QColor c = QColor::fromHsvF(float(hue_) / 360.0f, float(sat_), float(val_)).toRgb();
    c.setAlpha(255);
    return c;
}

void ColorPicker::setColor(const QColor& c) {
    QColor opaque = c.toRgb();
    opaque.setAlpha(255);
    const QColor hsv = opaque.toHsv();
    if (hsv.hsvHue() >= 0) hue_ = hsv.hsvHue();
    sat_ = hsv.hsvSaturationF();
    val_ = hsv.valueF();
    // Kept as given: a round trip through the picker's HSV must not move its digits.
    exact_ = opaque;
    syncFromHsv(true);
}

void ColorPicker::typeHex(const QString& text) {
    if (hex_->text() != text) hex_->setText(text);
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (digits.size() == 8) digits = digits.mid(2);  // AARRGGBB: the alpha is not kept
    if (auto c = ui::parseHexColour(digits)) {
        const QColor hsv = c->toHsv();
        if (hsv.hsvHue() >= 0) hue_ = hsv.hsvHue();
        sat_ = hsv.hsvSaturationF();
        val_ = hsv.valueF();
        exact_ = *c;
        syncFromHsv(false);
    }
}

void ColorPicker::pickSv(double s, double v) {
    exact_.reset();
    sat_ = s;
    val_ = v;
    syncFromHsv(true);
}

void ColorPicker::pickHue(int hue) {
    exact_.reset();
    hue_ = std::clamp(hue, 0, 359);
    syncFromHsv(true);
}

void ColorPicker::syncFromHsv(bool updateField) {
    if (updateField) hex_->setText(ui::colorToHex(color()));
    sv_->update();
    hueBar_->update();
    swatch_->update();
    emit colorChanged(color());
}

// --- dialog ---------------------------------------------------------------------------------------

ui::ModalDialog* showTrigramColorPickerDialog(QWidget* page, AppContext& ctx, const QColor& current,
                                              std::function<void(const QColor&)> onChosen, const QString& title) {
    auto* d = new ui::ModalDialog(page, ctx, title, true);
    d->setObjectName(QStringLiteral("ColorPickerDialog"));
    auto* picker = new ColorPicker(ctx, current);
    d->addBody(picker);
    auto picked = std::make_shared<QColor>(picker->color());
    QObject::connect(picker, &ColorPicker::colorChanged, d, [picked](const QColor& c) {
        *picked = c;
        picked->setAlpha(255);
    });
    const QColor primary = ctx.theme().scheme.primary;
    d->addAction(QStringLiteral("取消"), primary, [](ui::ModalDialog& dlg) { dlg.finish(false); });
    d->addAction(QStringLiteral("选择"), primary, [picked, onChosen = std::move(onChosen)](ui::ModalDialog& dlg) {
        if (onChosen) onChosen(*picked);
        dlg.finish(true);
    });
    return d;
}

// --- page -----------------------------------------------------------------------------------------

namespace {
// The trigram's three lines, top line first, in its colour.
class TrigramPreview : public QWidget {
public:
    TrigramPreview(AppContext& ctx, const std::array<bool, 3>& yang, QWidget* parent) : QWidget(parent) {
        setFixedWidth(px(ctx, 50));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (bool y : yang) {
            auto* line = new liuyaoui::YaoLineGlyph(ctx, y, false, Qt::black, 5, this);
            lines_.push_back(line);
            col->addWidget(line);
        }
    }
    void setColor(const QColor& c) {
        for (auto* line : lines_) line->setLine(line->isYang(), false, c);
    }
    QColor color() const { return lines_.front()->lineColour(); }

private:
    std::vector<liuyaoui::YaoLineGlyph*> lines_;
};
}  // namespace

TrigramColorSettingsPage::TrigramColorSettingsPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TrigramColorSettingsPage"));
    setProperty("route", QString::fromUtf8(routes::settingsMeihuaColor));
    debugLog("TrigramColorController onInit");
    const auto& table = trigramColorSettings();
    QString unreadable;
    for (std::size_t i = 0; i < table.size(); ++i) {
        colors_[i] = ui::storedHexColour(ctx.preferences(), table[i].key);
        const auto stored = ctx.preferences().prefString(table[i].key.key);
        if (ctx.preferences().contains(table[i].key.key) && !ui::parseHexColour(QString::fromStdString(stored.value_or(""))))
            unreadable += QStringLiteral("【%1】").arg(QString::fromUtf8(table[i].trigram));
    }
    if (!unreadable.isEmpty())
        QTimer::singleShot(0, this, [this, unreadable] {
            ui::showToast(this, unreadable + QStringLiteral("保存的颜色无法读取，已使用默认颜色"));
        });

    SettingsPageFrame frame(ctx, this, QStringLiteral("颜色设置"), 480);
    frame.titleBar()->addTrailing(titleBarTextButton(ctx, QStringLiteral("恢复默认"), [this] { confirmRestoreDefaults(); }));
    frame.column()->addSpacing(px(ctx, 8));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int t = int(i);
        auto* row = new ui::SettingsOptionRow(ctx, QString(), QString(), [this, t] { openPicker(t); },
                                              ui::BoxDecoration::card(groupRowColor(ctx), 10), nullptr,
                                              QMargins(16, 8, 16, 8), this);
        row->setObjectName(QStringLiteral("trigramRow%1").arg(t));
        row->titleLabel()->hide();
        auto* line = static_cast<QHBoxLayout*>(row->layout());
        auto* preview = new TrigramPreview(ctx, table[i].yang, row);
        previews_[i] = preview;
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("trigramText"));
        text->setFont(uiFont(ctx, 15));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::themeTextColor(ctx.theme()).name()));
        text->setMinimumWidth(px(ctx, 158));
        texts_[i] = text;
        line->insertWidget(0, preview);
        line->insertSpacing(1, px(ctx, 16));
        line->insertWidget(2, text);
        rows_[i] = row;
        frame.column()->addWidget(row);
        frame.column()->addSpacing(px(ctx, 10));
        refreshRow(t);
    }
    frame.finish();
}

QString TrigramColorSettingsPage::rowText(int trigram) const {
    return QStringLiteral("【%1】颜色值：%2")
        .arg(QString::fromUtf8(trigramColorSettings()[std::size_t(trigram)].trigram), ui::colorToHex(colors_[std::size_t(trigram)]));
}

void TrigramColorSettingsPage::refreshRow(int trigram) {
    texts_[std::size_t(trigram)]->setText(rowText(trigram));
    static_cast<TrigramPreview*>(previews_[std::size_t(trigram)])->setColor(colors_[std::size_t(trigram)]);
}

ui::ModalDialog* TrigramColorSettingsPage::openPicker(int trigram) {
    if (trigram < 0 || trigram >= 8) return nullptr;
    const QString title = QStringLiteral("【%1】颜色设置").arg(QString::fromUtf8(trigramColorSettings()[std::size_t(trigram)].trigram));
    QPointer<TrigramColorSettingsPage> self(this);
    return showTrigramColorPickerDialog(this, ctx_, colors_[std::size_t(trigram)], [self, trigram](const QColor& c) {
        if (self) self->applyChosenColor(trigram, c);
    }, title);
}

void TrigramColorSettingsPage::applyChosenColor(int trigram, const QColor& picked) {
    QColor c = picked;
    c.setAlpha(255);
    colors_[std::size_t(trigram)] = c;
    const QString hex = ui::colorToHex(c);
    ctx_.preferences().prefsSetString(trigramColorSettings()[std::size_t(trigram)].key.key, hex.toStdString());
    refreshRow(trigram);
    logValue("----------:" + hex.toStdString());
}

ui::ModalDialog* TrigramColorSettingsPage::confirmRestoreDefaults() {
    QPointer<TrigramColorSettingsPage> self(this);
    auto* d = askHint(this, ctx_, QStringLiteral("RestoreColorsDialog"), QStringLiteral("确定恢复默认的颜色方案吗？"),
                      QStringLiteral("确定"), [self](ui::ModalDialog& dlg) {
                          if (self) self->restoreDefaultTrigramColors();
                          dlg.finish(true);
                      });
    return d;
}

void TrigramColorSettingsPage::restoreDefaultTrigramColors() {
    const auto& table = trigramColorSettings();
    for (const auto& t : table) ctx_.preferences().prefsSetString(t.key.key, t.key.fallback);
    for (std::size_t i = 0; i < table.size(); ++i) {
        colors_[i] = *ui::parseHexColour(QString::fromUtf8(table[i].key.fallback.data(), qsizetype(table[i].key.fallback.size())));
        refreshRow(int(i));
    }
}

}  // namespace norvak::settingsui
