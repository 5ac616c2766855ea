#pragma once
// Writes the "Cliente" setting where this platform's program reads it, as another program on
// the machine would: under Windows the Visual Basic settings key in the user's registry, and
// elsewhere the user's settings file. An empty name removes it.
#include <QSettings>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

inline void setClientSetting(const QString &name)
{
#ifdef Q_OS_WIN
    const wchar_t *key = LR"(Software\VB and VBA Program Settings\Kivo\Dados)";
    const std::wstring value = name.toStdWString();
    if (name.isEmpty())
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Cliente");
    else
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Cliente", REG_SZ, value.c_str(),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
#else
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Kivo", "kivo");
    if (name.isEmpty())
        store.remove("Dados/Cliente");
    else
        store.setValue("Dados/Cliente", name);
#endif
}
