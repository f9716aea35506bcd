#pragma once
// Case tags: labels a user may one day put on a case (weather, feelings, work, an exam …). The shared
// controller holds the tag list; the Mei Hua chart page fills it with the ten defaults and builds a tag
// group over it. No case record carries tags yet and no request sends them, so nothing here is stored.
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "records/json_read.h"

namespace norvak {
class AppContext;
}

namespace norvak::cases {

using Json = records::Json;

// One tag. Listeners learn about every change through `changed`.
class CaseTagItem : public QObject {
    Q_OBJECT
public:
    CaseTagItem(std::string name, std::string result, bool isMutex, bool selected, QObject* parent = nullptr);

    const std::string& name() const { return name_; }
    const std::string& result() const { return result_; }
    bool isMutex() const { return isMutex_; }
    bool selected() const { return selected_; }
    // Sub-tags: no tag has any.
    const std::vector<std::shared_ptr<CaseTagItem>>& items() const { return items_; }

    void setName(const std::string& name);
    void setResult(const std::string& result);
    void setMutex(bool isMutex);
    void setSelected(bool selected);

    // {"name", "result", "selected", "isMutex", "items": []}.
    Json toJson() const;

signals:
    void changed();

private:
    std::string name_;
    std::string result_;
    bool isMutex_;
    std::vector<std::shared_ptr<CaseTagItem>> items_;
    bool selected_;
};

using CaseTagList = std::vector<std::shared_ptr<CaseTagItem>>;

enum class TagLayout { Wrap };  // the tags flow in lines

// A titled group over a tag list. Every group carries the same fixed texts; only the list differs. The
// group reads the list it was built over, so it must not outlive it.
struct CaseTagGroup {
    explicit CaseTagGroup(const CaseTagList& tags) : items(&tags) {}

    std::string key = "text1";
    bool isRadio = false;
    std::string title = "标签";
    TagLayout type = TagLayout::Wrap;
    std::string desc = "打上标签，方便查找";
    std::string titleSuffix;
    const CaseTagList* items;

    // {"key", "isRadio", "title", "type": "wrap", "desc", "titleSuffix", "items": [each tag's JSON]}.
    Json toJson() const;
};

class TagsController : public QObject {
    Q_OBJECT
public:
    explicit TagsController(QObject* parent = nullptr) : QObject(parent) {}

    const CaseTagList& tags() const { return tags_; }
    // Replaces the list by the ten default tags ("默认标签" chosen and exclusive, then 天气占 … 问财运).
    void defaultTagGroups();

signals:
    void changed();

private:
    CaseTagList tags_;
};

// The shared instance: registered, with an empty tag list, by the first page that asks; found afterwards.
TagsController& sharedTagsController(AppContext& ctx);

}  // namespace norvak::cases
