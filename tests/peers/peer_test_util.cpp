/*
 * Builds messages, computes reference digests and encodings, and runs the batch program for the
 * peer tests. A profile folder links the last steps: QueueMailFromAlice writes the outbox there,
 * RunBatchProgram works on the folder and leaves its output in it, and ReadFile brings that output
 * back for the assertions.
 */
#include "peers/peer_test_util.h"

#include <cstdlib>
#include <fstream>
#include <openssl/evp.h>
#include <sstream>
#include <sys/wait.h>

#include "store/mail_list.h"
#include "store/mailbox_file.h"

namespace rorur::peers {

std::string MakeMessage(std::string_view subject, std::string_view body) {
    std::string m = "From: Bob <bob@rorur.test>\r\nTo: alice@rorur.test\r\nSubject: ";
    m.append(subject).append("\r\n\r\n").append(body);
    // An empty body adds nothing here, because the blank line after the headers already ends in CR
    // LF.
    if (m.size() < 2 || m.compare(m.size() - 2, 2, "\r\n") != 0) m += "\r\n";
    return m;
}

std::string Md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x4f gives "4f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    // Four characters for every three bytes begun, plus one for the zero that EVP_EncodeBlock
    // adds. Four bytes need 8 + 1 = 9; the call returns 8, and the resize cuts off the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunBatchProgram(const std::filesystem::path& dir, const std::string& action) {
#ifdef RORUR_PROGRAM
    // `action` is left unquoted so that the shell splits its options into words. Input comes from
    // /dev/null, so a question from the program cannot hang the test.
    const std::string command = std::string("'") + RORUR_PROGRAM + "' --batch " + action + " --profile-dir '" +
                                dir.string() + "' >'" + (dir / "stdout.txt").string() + "' 2>'" +
                                (dir / "stderr.txt").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    // A program ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)dir;
    (void)action;
    return -1;
#endif
}

bool QueueMailFromAlice(const std::filesystem::path& dir, const std::u16string& to, const std::u16string& subject,
                        const std::u16string& body) {
    MailBox outbox;
    auto mail = std::make_shared<MailItem>();
    mail->To = to;
    mail->Subject = subject;
    mail->Body = body;
    // Has to match the Name of the mailbox in the saved profile, which the fixtures set to
    // "Alice".
    mail->MailBoxName = u"Alice";
    mail->mark = MailMark::Send;
    MailBoxAppend(outbox, mail);
    return MailBoxSave(dir / "SendBox.dat", outbox, kSaveWithBody);
}

}  // namespace rorur::peers
