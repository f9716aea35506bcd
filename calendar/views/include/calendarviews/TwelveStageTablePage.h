#pragma once
// The 十二长生 look-up tool: pick a stem or an element and read the branch of each of the twelve stages;
// a switch chooses whether earth goes with fire or with water, remembered in "isWaterSoil". The Mei Hua
// chart page shows it in a bottom sheet, opened on the chart's day stem.
#include <array>

#include <QString>
#include <QWidget>

class QLabel;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
}

namespace norvak::calview {

class TwelveStageTablePage : public QWidget {
    Q_OBJECT
public:
    // `startStem` is one of 甲 … 癸; any other text opens on 甲.
    TwelveStageTablePage(AppContext& ctx, const QString& startStem, QWidget* parent = nullptr);

    int selectedKey() const { return selectedKey_; }  // 0-9 stems, 10-14 木 火 土 金 水
    int earthRule() const { return earthRule_; }      // 0 火土同行, 1 水土同行
    const std::array<QString, 12>& stageBranches() const { return stageBranches_; }

    // The presses of the key and rule buttons.
    void pressKey(int key);
    void pressRule(int rule);

    // What the result panel shows, "长-寅" … "养-丑", in stage order.
    QStringList resultTexts() const;
    QLabel* resultLabel(int stage) const { return results_[size_t(stage)]; }
    ui::AppButton* keyButton(int key) const { return keyButtons_[size_t(key)]; }
    ui::AppButton* ruleButton(int rule) const { return ruleButtons_[size_t(rule)]; }
    // Whether a button is drawn as the current choice.
    bool isKeyHighlighted(int key) const;
    bool isRuleHighlighted(int rule) const;

private:
    void refresh();
    void restyle();

    AppContext& ctx_;
    int selectedKey_ = 0;
    int earthRule_ = 0;
    std::array<QString, 12> stageBranches_;
    std::array<QLabel*, 12> results_{};
    std::array<ui::AppButton*, 15> keyButtons_{};
    std::array<ui::AppButton*, 2> ruleButtons_{};
};

}  // namespace norvak::calview
