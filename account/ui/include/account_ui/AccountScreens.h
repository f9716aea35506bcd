#pragma once
// The account screens: sign-in and registration, password reset, the account page with log-out, account
// deletion, the avatar page with its crop step, the agreement gate and the about page. Each is built by
// its route (registerAccountScreens installs them).
#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "records/envelope.h"
#include "records/user_info.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvak {
class AppContext;
namespace ui {
class AppButton;
class ModalDialog;
class SquareImageCropper;
}  // namespace ui
}  // namespace norvak

namespace norvak::client {
class LoginController;
class ApiController;
class OssUploader;
class UserStore;
class ClientEnvironment;
}  // namespace norvak::client

namespace norvak::account {

// The screens drive the client's controllers; they name them as their own.
using client::ApiController;
using client::ClientEnvironment;
using client::LoginController;
using client::OssUploader;
using client::UserStore;

class CodeCountdownButton;

// The shared LoginController: the one an open page registered, else a new one owned by `owner` (it
// goes with that page).
LoginController& sharedLoginController(AppContext& ctx, QObject* owner);

// A single-line input with an underline, an optional trailing widget and, for passwords, an eye button.
class FormField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Text, Password, Code };
    FormField(AppContext& ctx, Kind kind, const QString& hint, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QString text() const;
    void setText(const QString& t);
    void setTrailing(QWidget* w);
    // Password fields: shows or hides the text ("•").
    void setPasswordVisible(bool visible);
    QWidget* eyeButton() const { return eye_; }
    std::function<void()> onEyeTapped;

private:
    AppContext& ctx_;
    Kind kind_;
    QLineEdit* edit_;
    QWidget* eye_ = nullptr;
    QWidget* trailingSlot_;
    // The digits of a code.
    static constexpr int kCodeDigits = 4;
};

// The consent check box, drawn at 80 % of the normal size.
class ConsentBox : public QWidget {
    Q_OBJECT
public:
    ConsentBox(AppContext& ctx, QWidget* parent = nullptr);
    bool isChecked() const { return checked_; }
    void setChecked(bool c);
    std::function<void(bool)> onToggled;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    AppContext& ctx_;
    bool checked_ = false;
};

class LoginPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { emailLogin, emailRegister };
    explicit LoginPage(AppContext& ctx, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode m);
    bool passwordVisible() const { return passwordVisible_; }
    QString versionText() const { return versionText_; }

    FormField* loginEmail() const { return loginEmail_; }
    FormField* loginPassword() const { return loginPassword_; }
    FormField* registerEmail() const { return registerEmail_; }
    FormField* registerCode() const { return registerCode_; }
    FormField* registerPassword() const { return registerPassword_; }
    ConsentBox* loginConsent() const { return loginConsent_; }
    ConsentBox* registerConsent() const { return registerConsent_; }
    CodeCountdownButton* codeButton() const { return codeButton_; }
    norvak::ui::AppButton* submitButton() const;  // of the shown form

    void submitEmailLogin();
    void submitEmailRegister();
    void requestEmailRegisterCode(std::function<void(bool)> done);
    void openDisclaimer();

private:
    QWidget* buildLoginForm();
    QWidget* buildRegisterForm();
    QWidget* consentLine(ConsentBox*& box);
    void onEmailLoginDone();
    void onEmailRegisterDone(const QString& email, const QString& password);
    void togglePasswordVisible();

    AppContext& ctx_;
    LoginController& controller_;
    Mode mode_ = Mode::emailLogin;
    bool passwordVisible_ = false;
    QString versionText_ = QStringLiteral("Unknown");
    QLabel* footer_ = nullptr;
    QStackedWidget* forms_ = nullptr;
    FormField *loginEmail_ = nullptr, *loginPassword_ = nullptr;
    FormField *registerEmail_ = nullptr, *registerCode_ = nullptr, *registerPassword_ = nullptr;
    ConsentBox *loginConsent_ = nullptr, *registerConsent_ = nullptr;
    CodeCountdownButton* codeButton_ = nullptr;
    norvak::ui::AppButton *loginButton_ = nullptr, *registerButton_ = nullptr;
};

class ResetPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordPage(AppContext& ctx, QWidget* parent = nullptr);
    FormField* email() const { return email_; }
    FormField* code() const { return code_; }
    FormField* password() const { return password_; }
    CodeCountdownButton* codeButton() const { return codeButton_; }
    norvak::ui::AppButton* submitButton() const { return submit_; }
    QString versionText() const { return versionText_; }

    void requestEmailResetCode(std::function<void(bool)> done);
    void submitPasswordReset();

private:
    AppContext& ctx_;
    LoginController& controller_;
    FormField *email_, *code_, *password_;
    CodeCountdownButton* codeButton_;
    norvak::ui::AppButton* submit_;
    QString versionText_ = QStringLiteral("Unknown");
    bool passwordVisible_ = false;
};

class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(AppContext& ctx, QWidget* parent = nullptr);
    QString greeting() const;
    norvak::ui::ModalDialog* confirmLogout();
    void logoutNow();

private:
    AppContext& ctx_;
    QLabel* greeting_;
};

class DeleteAccountPage : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountPage(AppContext& ctx, QWidget* parent = nullptr);
    norvak::ui::ModalDialog* openConfirmation();
    // The text typed in the confirmation dialog (kept while the page is open).
    QString typedText() const { return typed_; }
    void setTypedText(const QString& t) { typed_ = t; }
    void checkDeleteConfirmation();

private:
    void onAccountDeleted(const records::ResponseEnvelope<std::int64_t>& e);
    AppContext& ctx_;
    LoginController& controller_;
    QString typed_;
    QPointer<norvak::ui::ModalDialog> dialog_;
};

// The avatar page with its crop step (shown in place of the picture until it closes).
class AvatarPage : public QWidget {
    Q_OBJECT
public:
    explicit AvatarPage(AppContext& ctx, QWidget* parent = nullptr);
    ~AvatarPage() override;
    void pickAvatarImage();
    // The crop step of a picked file.
    void openCrop(const QString& path);
    bool cropShown() const;
    void closeCrop(bool result);
    void finishAvatarCrop();
    bool uploadRunning() const { return uploading_; }
    norvak::ui::SquareImageCropper* cropper() const { return cropper_; }
    QString pictureAddress() const;
    int redraws() const { return redraws_; }

signals:
    void avatarUpdated();

private:
    void onAvatarCropped(const QByteArray& picture);
    void onAvatarUploaded(const QString& address);
    void reloadPicture();

    AppContext& ctx_;
    QStackedWidget* stack_;
    QLabel* picture_;
    QWidget* cropView_;
    norvak::ui::SquareImageCropper* cropper_;
    QWidget* spinner_;
    ApiController* api_;
    OssUploader* uploader_;
    LoginController& login_;
    bool uploading_ = false;
    int uploadGeneration_ = 0;  // a reply of an abandoned upload is ignored
    int redraws_ = 0;
    class PictureLoader* loader_ = nullptr;
};

// The avatar as it is uploaded: the cropped square at most `kAvatarSide` pixels a side (the avatar page
// draws it 330 units wide: twice that on a full-HD screen, and all a 4K screen can show) as PNG, or as
// JPEG when the PNG would pass `kAvatarBytesBudget`, half of what the storage host takes: a photograph's
// grain hardly compresses without loss. Empty for a null image.
inline constexpr int kAvatarSide = 1024;
inline constexpr qsizetype kAvatarBytesBudget = 1024 * 1024;
QByteArray encodeAvatarPicture(const QImage& square);

// `bumpAvatarCacheBuster`: the avatar's cache-busting number, kept as "groupRandomNumber".
void bumpAvatarCacheBuster(AppContext& ctx, std::int64_t ms);
QString avatarCacheBuster(AppContext& ctx);

// `readFileBytes`: the file's bytes, or the message "File does not exist".
std::optional<QByteArray> readFileBytes(const QString& path, QString* error);

class AgreementGatePage : public QWidget {
    Q_OBJECT
public:
    explicit AgreementGatePage(AppContext& ctx, QWidget* parent = nullptr);
    // `showAgreementDialog`: `done(true)` at once when already agreed, else after the user's answer.
    static void showAgreementDialog(AppContext& ctx, QWidget* anchor, std::function<void(bool)> done);

private:
    void checkAgreementOnStart();
    AppContext& ctx_;
};

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(AppContext& ctx, QWidget* parent = nullptr);
    QString versionText() const { return versionText_; }

private:
    AppContext& ctx_;
    QString versionText_ = QStringLiteral("Unknown");
    QLabel* version_;
};

// The policy addresses with "?t=<ms>" and, when "theme" is stored as 0, "&theme=dark".
QString serviceAgreementUrl(AppContext& ctx, std::int64_t nowMs);
QString privacyPolicyUrl(AppContext& ctx, std::int64_t nowMs);

void registerAccountScreens(AppContext& ctx);

}  // namespace norvak::account
