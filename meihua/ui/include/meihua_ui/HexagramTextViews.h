#pragma once
// The classic texts of one hexagram, in two frames that show the same cards in the same order: the
// inline panel at the foot of the Mei Hua chart page (a title bar with the name joined to the judgement
// card) and the hexagram text page (an app bar with the name; in a bottom sheet of the chart page or on
// the route "/explain/explain" with {"idx": code}). The lines that move in the cast are drawn in the
// theme's primary colour. A code that is not one of the 64 shows a message instead of the cards.
#include <functional>
#include <optional>
#include <string>

#include <QStringList>
#include <QWidget>

#include "meihua_ui/MeiHuaPageState.h"
#include "shell/Routes.h"

class QLabel;
class QVBoxLayout;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class BottomSheet;
class TitleBar;
}  // namespace norvak::ui

namespace norvak::meihuaui {

// The cards: the judgement card (with the name in a title bar at its top when `titleBar`), six line
// cards from the top line down and the 用 card of 乾 and 坤.
class HexagramTextCards : public QWidget {
    Q_OBJECT
public:
    HexagramTextCards(AppContext& ctx, const std::string& code, const Lines& movingFlags, bool titleBar,
                      QWidget* parent = nullptr);

    bool known() const { return texts_.has_value(); }
    QString name() const;                 // "" for an unknown code
    QString titleText() const;            // the title bar's name, "" without one
    // Each card's text, paragraphs joined by "\n", top to bottom (the judgement card first); for an unknown
    // code the one message.
    QStringList cardTexts() const { return cardTexts_; }
    // Whether card i (as in cardTexts) is drawn in the primary colour.
    bool cardHighlighted(int i) const;
    QColor cardTextColour(int i) const;

private:
    QWidget* addCard(AppContext& ctx, QVBoxLayout* column, const HexagramTextCard& card, const QString& name,
                     bool withTitle);
    std::optional<HexagramTexts> texts_;
    QStringList cardTexts_;
    std::vector<QColor> cardColours_;
    std::vector<bool> highlighted_;
    QLabel* title_ = nullptr;
};

// The inline panel of the chart page (shown while "isYcDirectView" is on).
class HexagramInfoPanel : public QWidget {
    Q_OBJECT
public:
    HexagramInfoPanel(AppContext& ctx, const std::string& code, const Lines& movingFlags, QWidget* parent = nullptr);
    HexagramTextCards* cards() const { return cards_; }

private:
    HexagramTextCards* cards_;
};

// The text page: an app bar (back arrow, the name, a close icon; both icons call `onClose`) over the
// scrolling cards. Without moving flags (the route) no card is highlighted.
class HexagramTextPage : public QWidget {
    Q_OBJECT
public:
    HexagramTextPage(AppContext& ctx, const std::string& code, std::optional<Lines> movingFlags,
                     std::function<void()> onClose, QWidget* parent = nullptr);
    HexagramTextCards* cards() const { return cards_; }
    ui::TitleBar* titleBar() const { return bar_; }
    QString code() const { return code_; }
    void setOnClose(std::function<void()> f) { onClose_ = std::move(f); }
    void close();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppContext& ctx_;
    QString code_;
    std::function<void()> onClose_;
    ui::TitleBar* bar_;
    HexagramTextCards* cards_;
};

// The page of the route: the code from "idx" (a text; anything else reads as no code).
HexagramTextPage* hexagramTextPageForRoute(AppContext& ctx, const RouteArgs& args);

// The chart page's sheet: the text page in a box 700 high; `closed` runs when the sheet has gone.
ui::BottomSheet* showHexagramTextSheet(QWidget* page, AppContext& ctx, const std::string& code,
                                       const Lines& movingFlags, std::function<void()> closed);

}  // namespace norvak::meihuaui
