#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace quorhost {

// The SoulSilver source is missing or unusable, so no character can be created or joined.
class RequiredFileError : public std::exception {
public:
    enum class Case { soulSilver };

    Case errorCase() const { return Case::soulSilver; }
    const char* what() const noexcept override
    {
        return "Import Pokémon SoulSilver (USA) in Manage Game Files before creating or joining a character.";
    }
};

// A ferry journey that failed on its way and is kept in its journal for the character's next join to
// finish: says so, and how, by whether the lobby shows the character as travelling.
class KeptFerryJourney : public std::exception {
public:
    explicit KeptFerryJourney(bool travelling);
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// A character the service no longer holds, as it was deleted on another device: says so, where the save
// this computer held of it is kept (`keptSave`, none when it held none), and the way on.
class DeletedCharacter : public std::exception {
public:
    DeletedCharacter(const std::string& username, const std::optional<std::filesystem::path>& keptSave);
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// The one sentence the lobby's status line shows for any failure.
std::string describeLobbyError(std::exception_ptr error);
// Whether that sentence is only the lobby's general one, which says nothing of the failure.
bool describedInGeneral(std::exception_ptr error);
// Whether the lobby's sentence `text` is one of its general ones, which name no cause.
bool isGeneralLobbyText(const std::string& text);
// Whether the failure only says the service could not be reached or gave no usable answer, which the
// service's next answer disproves.
bool reachesNoService(std::exception_ptr error);
// The sentence the friends and private-message panels show for any failure.
std::string describeSocialError(std::exception_ptr error);

} // namespace quorhost
