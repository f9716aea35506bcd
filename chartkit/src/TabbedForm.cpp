#include "chartkit/TabbedForm.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

TabbedForm::TabbedForm(AppContext& ctx, QWidget* form, Setup setup)
    : QObject(form), ctx_(ctx), form_(form), setup_(std::move(setup)) {
    auto* bodyCol = castFormBody(ctx_, form, QMargins(0, ui::px(ctx_, setup_.topMargin), 0, ui::px(ctx_, 20)));
    QWidget* body = bodyCol->parentWidget();

    auto* segRow = new QHBoxLayout;
    segments_ = new SegmentBar(ctx_, setup_.tabs, [this](int i) { select(i); }, body);
    segRow->addStretch(1);
    segRow->addWidget(segments_);
    segRow->addStretch(1);
    bodyCol->addLayout(segRow);
    bodyCol->addSpacing(ui::px(ctx_, 16));

    // The rows stand on a card of a readable width, centred on wide windows.
    QWidget* card = castFormCard(ctx_, bodyCol);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(ui::px(ctx_, 8), ui::px(ctx_, 8), ui::px(ctx_, 8), ui::px(ctx_, 8));
    pages_ = new QStackedWidget(card);
    pages_->setFixedHeight(ui::px(ctx_, 520));
    for (int tab = 0; tab < int(setup_.tabs.size()); ++tab) pages_->addWidget(setup_.buildPage(tab));
    pages_->setCurrentIndex(*setup_.tabIndex);
    // The pages' own index changing (by the segments or otherwise) is taken over by the form.
    connect(pages_, &QStackedWidget::currentChanged, this, [this] { sync(); });
    cardCol->addWidget(pages_);
    bodyCol->addStretch(1);

    // The shared tab can outlive an earlier form; a new form starts on its first tab and says so.
    setup_.state->setTabIndex(*setup_.tabIndex);
    connect(setup_.state, &FormTabState::tabIndexChanged, this, [this](int i) { segments_->setSelected(i); });
    segments_->setSelected(setup_.state->tabIndex());
}

void TabbedForm::select(int tab) {
    if (tab < 0 || tab >= pages_->count()) return;
    setup_.state->setTabIndex(tab);
    ui::dismissKeyboard(form_);
    pages_->setCurrentIndex(tab);  // the page change is taken over by sync
}

void TabbedForm::sync() {
    const int target = pages_->currentIndex();
    if (target == *setup_.tabIndex) return;
    *setup_.tabIndex = target;
    setup_.state->setTabIndex(target);
    if (setup_.onTabChanged) setup_.onTabChanged();
}

}  // namespace norvak::chartkit
