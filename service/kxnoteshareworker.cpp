// The share commands of the command worker: each result carries what it was asked
// for, so a caller can tell an old answer from the one it waits for.
#include "service/kxnoteviewwidget_p.h"

#include "service/kxnotesharerequest.h"
#include "service/kxnoteresultcodes.h"

#include <QVariantMap>

namespace {

// The four request texts are echoed for all share commands, including those that leave some of
// them unused, so the receiver can compare the same keys each time.
QVariantMap context(const _KXNoteCommandNodeImp& cmd)
{
    return {{QStringLiteral("pageId"), cmd.sText1},
            {QStringLiteral("account"), cmd.sText2},
            {QStringLiteral("permission"), cmd.sText3},
            {QStringLiteral("search"), cmd.sText5}};
}

// Any text other than exactly "edit", an empty one included, asks for read permission.
bool isEdit(const _KXNoteCommandNodeImp& cmd)
{
    return cmd.sText3 == QLatin1String("edit");
}

} // namespace

// The return value tells whether the command was a share command, not whether it succeeded;
// success is in res. For other commands res and var are left untouched, so the caller can try
// another handler.
bool KXNoteViewWidgetPrivate::executeShareCommand(const _KXNoteCommandNodeImp& c, const QString& token, int& res,
                                                  QVariant& var)
{
    using namespace KXNoteShareRequest;
    QVariantMap result = context(c);
    switch (c.cmdType) {
    case CmdSearchPeople: {
        QVariantList people;
        int nTotal = 0;
        // A length of zero or less is replaced by 20, because searchUsers refuses such a length
        // without sending anything.
        res = searchUsers(token, c.sText5, c.nStart, c.nLength > 0 ? c.nLength : 20, people, nTotal);
        result.insert(QStringLiteral("people"), people);
        result.insert(QStringLiteral("total"), nTotal);
        break;
    }
    case CmdListRecipients: {
        QVariantList recipients;
        res = listRecipients(token, c.sText1, recipients);
        result.insert(QStringLiteral("recipients"), recipients);
        break;
    }
    case CmdSharePage: res = sharePage(token, c.sText1, c.sText2, isEdit(c)); break;
    case CmdSetSharePermission: res = setPermission(token, c.sText1, c.sText2, isEdit(c)); break;
    case CmdStopSharing: res = stopSharing(token, c.sText1, c.sText2); break;
    case CmdStopSharingAll: {
        // Stops each share in turn; the first refusal is the result, the rest still run.
        QVariantList recipients;
        res = listRecipients(token, c.sText1, recipients);
        QStringList failed;
        // If the listing failed part way, the recipients gathered until then are still processed,
        // and res keeps the listing's code.
        for (const QVariant& recipient : recipients) {
            // Checked between two requests, so a stop request already under way is finished first.
            if (isInterruptionRequested())
                break;
            const QString account = recipient.toMap().value(QStringLiteral("username")).toString();
            const int nStop = stopSharing(token, c.sText1, account);
            if (!KXNoteResult::succeeded(nStop)) {
                failed.append(account);
                // If two stops are refused with 40002 and then 40004, res stays 40002 while
                // "failed" names both accounts.
                if (KXNoteResult::succeeded(res))
                    res = nStop;
            }
        }
        result.insert(QStringLiteral("failed"), failed);
        break;
    }
    default: return false;
    }
    var = result;
    return true;
}
