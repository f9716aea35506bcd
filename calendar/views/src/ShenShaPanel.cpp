/*
 * Shows 24 named values worked out from a chart's date as rows of label and value.
 * computeShenSha() gets the values, shenShaBands() cuts them into bands, and the panel turns each
 * cell into one rich text label. A new date first tries retext(), which rewrites the existing
 * labels; rebuild() makes them anew at the start, after a palette change or when the shape
 * differs. cells_ mirrors the shape of bands_, and both functions rely on that.
 */
#include "calendarviews/ShenShaPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "liuren/shensha.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::calview {

const std::array<std::string_view, 24>& shenShaNames() { return liuren::liuRenShenShaNames(); }

cal::Result<ShenShaValues> computeShenSha(const cal::ChartDateInfo& dateInfo) {
    // The stem-branch casting modes fill only some items; the lookup reads the first 19.
    liuren::PillarList pillars(dateInfo.begin(), dateInfo.begin() + 19);
    auto values = liuren::liuRenShenShaValues(pillars);
    if (!values) return cal::Result<ShenShaValues>::failure(values.error());
    return *values;
}

std::vector<std::vector<ShenShaCell>> shenShaBands(const ShenShaValues& values, int layout) {
    // Layout 1 gives six bands of four; any other value gives three bands of eight.
    const int perBand = layout == 1 ? 4 : 8;
    std::vector<std::vector<ShenShaCell>> bands;
    for (int i = 0; i < 24; ++i) {
        if (i % perBand == 0) bands.emplace_back();
        ShenShaCell cell;
        // A string_view need not end in a null character, so the length is passed along with the
        // data.
        cell.label = QString::fromUtf8(shenShaNames()[size_t(i)].data(), qsizetype(shenShaNames()[size_t(i)].size())) + "-";
        cell.value = QString::fromStdString(values[size_t(i)]);
        // Every band ends on a value two characters wide, so the bands' last cells line up.
        if ((i + 1) % perBand == 0 && cell.value.size() == 1) cell.value += QChar(0x3000);
        bands.back().push_back(cell);
    }
    return bands;
}

ShenShaPanel::ShenShaPanel(AppContext& ctx, const cal::ChartDateInfo& dateInfo, int layout, QWidget* parent)
    : QWidget(parent), ctx_(ctx), dateInfo_(dateInfo), layout_(layout) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    rebuild();
}

void ShenShaPanel::setDateInfo(const cal::ChartDateInfo& dateInfo) {
    dateInfo_ = dateInfo;
    if (!retext()) rebuild();
}

QString ShenShaPanel::cellMarkup(const ShenShaCell& cell) const {
    const AppTheme& theme = ctx_.theme();
    // The arg() overload with several strings fills the places in one pass, so a percent sign
    // inside a value is not taken for another place. Escaping keeps the texts from being read as
    // markup.
    return QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
        .arg(theme.scheme.inverseSurface.name(), cell.label.toHtmlEscaped(), theme.scheme.primary.name(),
             cell.value.toHtmlEscaped());
}

bool ShenShaPanel::retext() {
    auto computed = computeShenSha(dateInfo_);
    // A failed lookup falls back to default values, so the panel does not go on showing those of
    // the previous date.
    ShenShaValues values = computed ? *computed : ShenShaValues{};
    auto bands = shenShaBands(values, layout_);
    // The shape is compared before any member or label is touched, so a false return leaves the
    // panel as it was for rebuild().
    if (bands.size() != cells_.size()) return false;
    for (size_t b = 0; b < bands.size(); ++b)
        if (bands[b].size() != cells_[b].size()) return false;
    values_ = values;
    bands_ = std::move(bands);
    for (size_t b = 0; b < bands_.size(); ++b) {
        for (size_t c = 0; c < bands_[b].size(); ++c) {
            QLabel* label = cells_[b][c];
            label->setText(cellMarkup(bands_[b][c]));
            label->setProperty("cellText", bands_[b][c].label + bands_[b][c].value);
        }
    }
    return true;
}

void ShenShaPanel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The colours are written into the markup and the band backgrounds, so a new palette does not
    // reach them by itself.
    if (e->type() == QEvent::PaletteChange) rebuild();
}

void ShenShaPanel::rebuild() {
    auto computed = computeShenSha(dateInfo_);
    values_ = computed ? *computed : ShenShaValues{};
    bands_ = shenShaBands(values_, layout_);

    // Cleared first, so no pointers remain to labels that are about to go.
    cells_.clear();
    while (QLayoutItem* item = column_->takeAt(0)) {
        // Taking an item out of the layout does not delete its widget. deleteLater() waits for the
        // event loop, as this may run inside an event handler.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const AppTheme& theme = ctx_.theme();
    const QFont font = ui::uiFont(ctx_, 14, QFont::Normal);
    for (size_t b = 0; b < bands_.size(); ++b) {
        auto* band = new QWidget(this);
        band->setObjectName(QStringLiteral("shenShaBand"));
        ui::fillBackground(band, theme.scheme.primaryContainer);
        auto* row = new QHBoxLayout(band);
        // Only bands after the first get space above, scaled with the screen height and rounded to
        // a whole pixel.
        const int above = b == 0 ? 0 : int(ctx_.screen().h(2) + 0.5);
        const int below = (b == 0 || layout_ != 1) ? 0 : 2;
        row->setContentsMargins(0, above, 0, below);
        row->setSpacing(0);
        cells_.emplace_back();
        for (size_t c = 0; c < bands_[b].size(); ++c) {
            // Stretches between the cells, but none at the ends, put the first cell at the left
            // edge and the last at the right.
            if (c > 0) row->addStretch(1);
            const auto& cell = bands_[b][c];
            auto* label = new QLabel(band);
            label->setObjectName(QStringLiteral("shenShaCell"));
            label->setTextFormat(Qt::RichText);
            label->setFont(font);
            label->setText(cellMarkup(cell));
            cells_.back().push_back(label);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The plain text is kept as a property, because text() would return the markup.
            label->setProperty("cellText", cell.label + cell.value);
            row->addWidget(label, 0, Qt::AlignVCenter);
        }
        column_->addWidget(band);
    }
}

}  // namespace norvak::calview
