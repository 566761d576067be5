#pragma once
// TsgPesquisa: a flat speed button placed beside an edit. Its options (`TOrvalume`) hold the
// search: SQL, connection, result and description columns, default column and operator, packet
// size, the edit that receives the value (`Return`) and the label that shows the description.
// A click, or F3 in the edit, opens the grid search dialog; a value typed into the edit is looked
// up when the user leaves it. `OnParam` lets the owner check its inputs and give the SQL's
// parameters their values first.
#include "platform/data/Query.h"
#include "platform/widgets/SpeedButton.h"
#include "search/PesquisaJanela.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

class ClientDataSet;
class Connection;
class QLabel;
class QLineEdit;
class TsgPesquisa;

class TOrvalume : public QObject {
    Q_OBJECT
public:
    explicit TOrvalume(TsgPesquisa *AOwner);
    ~TOrvalume() override;

    bool Active() const { return FActive; }
    // True runs the SQL once as a test and then reads False again.
    void setActive(bool on);
    int PacketRecords = -1;
    Connection *Connection_ = nullptr;
    Connection *connection() const { return Connection_; }
    void setConnection(Connection *c) { Connection_ = c; }
    QString MsgNotFound = QStringLiteral("...Não Encontrado");
    QLineEdit *Return() const { return FReturn; }
    void setReturn(QLineEdit *edit);
    const QStringList &SQL() const { return FSQL; }
    // Copies the lines, rebuilds Params (values given before are dropped) and sets Active to False.
    void setSQL(const QStringList &lines);
    int Result = 0;
    int Default = 1;
    TOperador Operator = TOperador::Contendo;
    QLabel *Description() const { return FDescription; }
    void setDescription(QLabel *label) { FDescription = label; }
    int ResultDesc = 0;
    int Width = 468;
    ::Params Params;

    // From another TOrvalume: SQL, Connection, Default, PacketRecords, Description and Operator.
    void Assign(const QObject *Source);
    QObject *GetOwner() const;

    // The SQL text with the parameters' values put in (numbers as whole numbers, texts quoted).
    QString sqlWithParams() const;
    // Gives a parameter its value; the value's kind sets the parameter's type.
    void setParamValue(const QString &name, const Variant &value);

    // The linked edit's handlers as the options take them over.
    void ReturnKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void ReturnExit(QObject *Sender);

    const QVariant codigo() const { return Codigo.toQVariant(); }

    // The text a plain edit receives for a chosen value of a field of that type.
    static QString displayText(const Variant &value, FieldType type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TsgPesquisa;
    void takeDescription();
    void descriptionFromDatabase();
    void descriptionFromDialog();

    TsgPesquisa *FAOwner;
    bool FActive = false;
    QStringList FSQL;
    QPointer<QLineEdit> FReturn;
    QPointer<QLabel> FDescription;
    std::function<void(QObject *)> FOnExit;
    std::function<void(QObject *, int &, Qt::KeyboardModifiers)> FOnkeyDown;
    QPointer<ClientDataSet> FClientDataSet;
    Variant Codigo;
    bool PesquisaBanco = true;
};

class TsgPesquisa : public SpeedButton {
    Q_OBJECT
public:
    explicit TsgPesquisa(QWidget *AOwner = nullptr);
    ~TsgPesquisa() override;

    TOrvalume *OrvalumeOptions() const { return FOrvalume.get(); }
    void setOrvalumeOptions(const TOrvalume &options) { FOrvalume->Assign(&options); }

    std::function<void(QObject *Sender)> OnParam;
    virtual void Param();
    void ValidaParam() { Param(); }

    void Click() override;

private:
    std::unique_ptr<TOrvalume> FOrvalume;
};
