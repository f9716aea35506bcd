// The avatar from an ordinary photograph, through the crop page, on the real display.
#include "DisplayFixture.h"
#include "account_ui/AccountScreens.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Decoding, cropping and encoding a 12-megapixel photograph is seconds of work, which a process at nice 15
// beside three busy loops per core (about 1 % of a core) takes minutes for: every wait of this upload, the
// client's and the test's, is given ten minutes, a time no load explains.
constexpr int kPhotoWorkMs = 10 * 60 * 1000;

// A 12-megapixel photograph full of grain (the worst a camera gives for its size) picked, cropped as the
// crop page first offers it and uploaded: the storage host takes it, and the avatar page shows the new
// picture at the size it is kept at. Once, in one look: the upload is what is tested, not the look.
TEST(DisplayAvatar, AnAvatarIsSetFromATwelveMegapixelPhoto) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    norvak::testing::setClientTimeouts(*client::ensureServerServices(app.ctx()).environment, kPhotoWorkMs);
    app.files.path = app.dir.filePath("photo.jpg");
    ASSERT_TRUE(norvak::testing::noisyPhoto(4000, 3000).save(app.files.path, "JPEG", 95));
    app.openEntry(0);
    app.click(app.router().currentPage()->findChild<QWidget*>(QStringLiteral("avatarTile")));
    auto* page = qobject_cast<account::AvatarPage*>(app.router().currentPage());
    ASSERT_TRUE(page);
    const std::string before = client::ensureServerServices(app.ctx()).users->user().avatar;
    bool updated = false;
    QObject::connect(page, &account::AvatarPage::avatarUpdated, [&] { updated = true; });
    app.click(app.visibleButton(QStringLiteral("pickImage")));
    ASSERT_TRUE(waitFor([&] { return page->cropShown() && page->cropper()->hasImage(); }, kPhotoWorkMs));
    app.check(QStringLiteral("avatar-photo-crop"));
    app.click(app.visibleButton(QStringLiteral("完成")));
    ASSERT_TRUE(waitFor([&] { return updated; }, kPhotoWorkMs)) << "the upload did not go through";
    ASSERT_TRUE(waitFor([&] { return client::ensureServerServices(app.ctx()).users->user().avatar != before; }, kPhotoWorkMs));
    auto* picture = page->findChild<QLabel*>(QStringLiteral("avatarPicture"));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitFor([&] { return picture->pixmap().size() == QSize(account::kAvatarSide, account::kAvatarSide); },
                        kPhotoWorkMs))
        << picture->pixmap().width() << "x" << picture->pixmap().height();
    app.check(QStringLiteral("avatar-photo-set"));
}

}  // namespace
