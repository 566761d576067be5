#pragma once
// TsgDBEdit: the framework's data-aware edit with options (`Torvalume`) that can restrict typing
// to an unsigned decimal number and check, as the focus leaves, that the text is a valid CPF or
// CNPJ by the registry's published check-digit rules.
#include "platform/widgets/DBEdit.h"

#include <QObject>
#include <QString>
#include <memory>

class Torvalume : public QObject {
    Q_OBJECT
public:
    enum TTipo { Normal, Cpf, Cnpj };
    Q_ENUM(TTipo)

    explicit Torvalume(QObject *AOwner = nullptr);

    bool Number() const { return FNumerico; }
    void setNumber(bool on);
    TTipo Types() const { return FTipo; }
    void setTypes(TTipo tipo);
    bool Validate() const { return FValidar; }
    void setValidate(bool on);

    // Copies Types and Number from another Torvalume (Validate stays); any other source raises.
    void Assign(const QObject *Source);
    QObject *GetOwner() const { return FAOwner; }

    // True when S holds a valid number, or no digits at all.
    static bool ValidaCPF(const QString &S);
    static bool ValidaCNPJ(const QString &S);

private:
    QObject *FAOwner;
    TTipo FTipo = Normal;
    bool FNumerico = false;
    bool FValidar = false;
};

class TsgDBEdit : public DBEdit {
    Q_OBJECT
public:
    explicit TsgDBEdit(QWidget *AOwner = nullptr);
    ~TsgDBEdit() override;

    Torvalume *OrvalumeOptions() const { return FOrvalume.get(); }
    void setOrvalumeOptions(const Torvalume &options) { FOrvalume->Assign(&options); }

protected:
    void KeyPress(QChar &Key) override;
    void DoExit() override;

private:
    bool checkDocument();

    std::unique_ptr<Torvalume> FOrvalume;
};
