#include "cases/TagsController.h"

#include "shell/AppContext.h"

namespace norvak::cases {

CaseTagItem::CaseTagItem(std::string name, std::string result, bool isMutex, bool selected, QObject* parent)
    : QObject(parent), name_(std::move(name)), result_(std::move(result)), isMutex_(isMutex), selected_(selected) {}

void CaseTagItem::setName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    emit changed();
}

void CaseTagItem::setResult(const std::string& result) {
    if (result == result_) return;
    result_ = result;
    emit changed();
}

void CaseTagItem::setMutex(bool isMutex) {
    if (isMutex == isMutex_) return;
    isMutex_ = isMutex;
    emit changed();
}

void CaseTagItem::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit changed();
}

Json CaseTagItem::toJson() const {
    Json j = Json::object();
    j["name"] = name_;
    j["result"] = result_;
    j["selected"] = selected_;
    j["isMutex"] = isMutex_;
    Json sub = Json::array();
    for (const auto& item : items_) sub.push_back(item->toJson());
    j["items"] = std::move(sub);
    return j;
}

Json CaseTagGroup::toJson() const {
    Json j = Json::object();
    j["key"] = key;
    j["isRadio"] = isRadio;
    j["title"] = title;
    j["type"] = "wrap";
    j["desc"] = desc;
    j["titleSuffix"] = titleSuffix;
    Json list = Json::array();
    if (items)
        for (const auto& tag : *items) list.push_back(tag->toJson());
    j["items"] = std::move(list);
    return j;
}

void TagsController::defaultTagGroups() {
    static const char* const names[] = {"默认标签", "天气占", "情感占", "工作", "官运",
                                        "同学",     "好友",   "公司同事", "考试占", "问财运"};
    tags_.clear();
    bool first = true;
    for (const char* name : names) {
        // Only the first tag stands alone and starts chosen.
        tags_.push_back(std::make_shared<CaseTagItem>(name, name, first, first));
        first = false;
    }
    emit changed();
}

TagsController& sharedTagsController(AppContext& ctx) { return ctx.findOrPut<TagsController>(); }

}  // namespace norvak::cases
