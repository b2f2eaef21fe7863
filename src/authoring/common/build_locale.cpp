/*
 * Makes the table of named texts that a book carries for the reader's interface, in the book's
 * language and code page. The word sets below are UTF-8; one is picked by primary language and
 * converted, and where that fails the English of that set is used instead. Defaults joins the sets
 * under group_name keys, LocaleTextsFrom lays the rows of the book's own locale file over them,
 * and LocaleEntry passes the result to the encoder. A letter the code page lacks is forgiven in
 * the built-in words, but is a BuildError in the locale file.
 */
#include "authoring/common/build_locale.h"

#include "authoring/output/bookwriter.h"
#include "base/codepages.h"
#include "bookdata/myclasses.h"
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_common.h"

#include <iterator>

namespace {

// The reader's interface in a language: captions, labels and messages. Each
// line of a message fits the message window's text area (358 pixels of
// Arial 10), each button caption its button.
struct TInterfaceWords {
  // Compared for equality with what PrimaryLanguage returns, so a new row needs its code in that
  // same form.
  const char *Language;
  // The order counts twice: the rows below are filled by position, and InterfaceOf lists the
  // fields in this order, giving the indices 0 to 11 that Defaults uses. Continue is t[4] there
  // and PrintedToFile t[11].
  const char *Information, *Publisher, *About, *Ok, *Continue, *TheEnd, *FirstBook, *Congratulations, *Printed,
      *NotPrinted, *LinkNotOpened, *PrintedToFile;
};

// Kept apart from the table because it is the fallback; a book in English gets here too, since no
// row below says "en". InterfaceOf returns these words without converting them, which works
// because they are plain ASCII. A letter beyond ASCII added here would reach the book as UTF-8
// bytes.
const TInterfaceWords English = {"en", "Information", "Publisher", "About", "Ok", "Continue", "THE END",
                                 "This is your first book in Quorlin.\n"
                                 "Move the mouse over the page to reveal the hidden buttons.\n"
                                 "This message will not appear again.\n"
                                 "Thank you for reading!",
                                 "Congratulations!", "Printing completed.", "Printing failed.",
                                 "The reader does not open this link:", "The book was printed to the file:"};

// Each row needs all thirteen strings. One left out would still compile, but the field would be a
// null pointer, and InterfaceOf makes a std::string of every field after the language.
const TInterfaceWords Interfaces[] = {
    {"de", "Information", "Verlag", "Info", "OK", "Weiter", "ENDE",
     "Dies ist Ihr erstes Buch in Quorlin.\n"
     "Die verborgenen Kn\u00F6pfe erscheinen unter der Maus.\n"
     "Dieser Hinweis erscheint nur einmal.\n"
     "Viel Freude beim Lesen!",
     "Herzlichen Gl\u00FCckwunsch!", "Drucken abgeschlossen.", "Drucken fehlgeschlagen.",
     "Diesen Link \u00F6ffnet der Leser nicht:", "Das Buch wurde in die Datei gedruckt:"},
    {"es", "Informaci\u00F3n", "Editorial", "Acerca de", "Aceptar", "Continuar", "FIN",
     "Este es su primer libro en Quorlin.\n"
     "Los botones ocultos aparecen bajo el rat\u00F3n.\n"
     "Este mensaje no volver\u00E1 a aparecer.\n"
     "\u00A1Gracias por leer!",
     "\u00A1Enhorabuena!", "Impresi\u00F3n terminada.", "No se pudo imprimir.",
     "El lector no abre este enlace:", "El libro se imprimi\u00F3 en el archivo:"},
    {"fr", "Informations", "\u00C9diteur", "\u00C0 propos", "OK", "Continuer", "FIN",
     "Voici votre premier livre dans Quorlin.\n"
     "Les boutons cach\u00E9s apparaissent sous la souris.\n"
     "Ce message ne s\u2019affichera plus.\n"
     "Bonne lecture\u00A0!",
     "F\u00E9licitations\u00A0!", "Impression termin\u00E9e.", "L\u2019impression a \u00E9chou\u00E9.",
     "Le lecteur n\u2019ouvre pas ce lien\u00A0:", "Le livre a \u00E9t\u00E9 imprim\u00E9 dans le fichier\u00A0:"},
    {"it", "Informazioni", "Editore", "Info", "OK", "Continua", "FINE",
     "Questo \u00E8 il tuo primo libro in Quorlin.\n"
     "I pulsanti nascosti appaiono sotto il mouse.\n"
     "Questo messaggio non apparir\u00E0 pi\u00F9.\n"
     "Buona lettura!",
     "Congratulazioni!", "Stampa completata.", "Stampa non riuscita.",
     "Il lettore non apre questo collegamento:", "Il libro \u00E8 stato stampato nel file:"},
    {"nl", "Informatie", "Uitgever", "Info", "OK", "Doorgaan", "EINDE",
     "Dit is uw eerste boek in Quorlin.\n"
     "De verborgen knoppen verschijnen onder de muis.\n"
     "Dit bericht verschijnt niet meer.\n"
     "Veel leesplezier!",
     "Gefeliciteerd!", "Afdrukken voltooid.", "Afdrukken mislukt.",
     "De lezer opent deze koppeling niet:", "Het boek is afgedrukt naar het bestand:"},
    {"pl", "Informacje", "Wydawca", "O programie", "OK", "Dalej", "KONIEC",
     "To jest Twoja pierwsza ksi\u0105\u017Cka w Quorlin.\n"
     "Ukryte przyciski pojawiaj\u0105 si\u0119 pod kursorem.\n"
     "Ten komunikat nie pojawi si\u0119 ponownie.\n"
     "Mi\u0142ej lektury!",
     "Gratulacje!", "Drukowanie zako\u0144czone.", "Drukowanie nie powiod\u0142o si\u0119.",
     "Czytnik nie otwiera tego odno\u015Bnika:", "Ksi\u0105\u017Ck\u0119 wydrukowano do pliku:"},
    {"pt", "Informa\u00E7\u00E3o", "Editora", "Sobre", "OK", "Continuar", "FIM",
     "Este \u00E9 o seu primeiro livro no Quorlin.\n"
     "Os bot\u00F5es ocultos aparecem sob o cursor.\n"
     "Esta mensagem n\u00E3o voltar\u00E1 a aparecer.\n"
     "Boa leitura!",
     "Parab\u00E9ns!", "Impress\u00E3o conclu\u00EDda.", "Falha na impress\u00E3o.",
     "O leitor n\u00E3o abre esta liga\u00E7\u00E3o:", "O livro foi impresso no ficheiro:"},
    {"ru", "\u0418\u043D\u0444\u043E\u0440\u043C\u0430\u0446\u0438\u044F", "\u0418\u0437\u0434\u0430\u0442\u0435\u043B\u044C",
     "\u041E \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435", "\u041E\u041A", "\u0414\u0430\u043B\u0435\u0435",
     "\u041A\u041E\u041D\u0415\u0426",
     "\u042D\u0442\u043E \u0432\u0430\u0448\u0430 \u043F\u0435\u0440\u0432\u0430\u044F \u043A\u043D\u0438\u0433\u0430 \u0432 Quorlin.\n"
     "\u0421\u043A\u0440\u044B\u0442\u044B\u0435 \u043A\u043D\u043E\u043F\u043A\u0438 \u043F\u043E\u044F\u0432\u043B\u044F\u044E\u0442\u0441\u044F \u043F\u043E\u0434 \u043C\u044B\u0448\u044C\u044E.\n"
     "\u042D\u0442\u043E \u0441\u043E\u043E\u0431\u0449\u0435\u043D\u0438\u0435 \u0431\u043E\u043B\u044C\u0448\u0435 \u043D\u0435 \u043F\u043E\u044F\u0432\u0438\u0442\u0441\u044F.\n"
     "\u041F\u0440\u0438\u044F\u0442\u043D\u043E\u0433\u043E \u0447\u0442\u0435\u043D\u0438\u044F!",
     "\u041F\u043E\u0437\u0434\u0440\u0430\u0432\u043B\u044F\u0435\u043C!",
     "\u041F\u0435\u0447\u0430\u0442\u044C \u0437\u0430\u0432\u0435\u0440\u0448\u0435\u043D\u0430.",
     "\u041D\u0435 \u0443\u0434\u0430\u043B\u043E\u0441\u044C \u043D\u0430\u043F\u0435\u0447\u0430\u0442\u0430\u0442\u044C.",
     "\u042D\u0442\u0430 \u0441\u0441\u044B\u043B\u043A\u0430 \u043D\u0435 \u043E\u0442\u043A\u0440\u044B\u0432\u0430\u0435\u0442\u0441\u044F:",
     "\u041A\u043D\u0438\u0433\u0430 \u043D\u0430\u043F\u0435\u0447\u0430\u0442\u0430\u043D\u0430 \u0432 \u0444\u0430\u0439\u043B:"},
};

// The find field's words: a hit's place among the hits ("%1 of %2"), no
// hit, and the notes when the search wraps past the end or the start.
struct TFindWords {
  // The five texts after the language come back from FindWordsOf in this order, as find[0] to
  // find[4] in Defaults. The numbered marks let a translation choose its word order: the Polish
  // and Russian Damaged texts put %1 last.
  const char *Language, *Count, *None, *WrappedStart, *WrappedEnd, *Damaged;
};

// Plain ASCII for the same reason as English above: it is returned unconverted.
const TFindWords FindEnglish = {"en", "%1 of %2", "not found", "from the start", "from the end",
                                "%1 pages unreadable"};

const TFindWords FindWords[] = {
    {"de", "%1 von %2", "nicht gefunden", "wieder am Anfang", "wieder am Ende", "%1 Seiten unlesbar"},
    {"es", "%1 de %2", "no encontrado", "desde el principio", "desde el final", "%1 p\u00E1ginas ilegibles"},
    {"fr", "%1 sur %2", "introuvable", "depuis le d\u00E9but", "depuis la fin", "%1 pages illisibles"},
    {"it", "%1 di %2", "non trovato", "dall\u2019inizio", "dalla fine", "%1 pagine illeggibili"},
    {"nl", "%1 van %2", "niet gevonden", "weer vanaf het begin", "weer vanaf het einde", "%1 pagina\u2019s onleesbaar"},
    {"pl", "%1 z %2", "nie znaleziono", "od pocz\u0105tku", "od ko\u0144ca", "nieczytelne strony: %1"},
    {"pt", "%1 de %2", "n\u00E3o encontrado", "desde o in\u00EDcio", "desde o fim", "%1 p\u00E1ginas ileg\u00EDveis"},
    {"ru", "%1 \u0438\u0437 %2", "\u043D\u0435 \u043D\u0430\u0439\u0434\u0435\u043D\u043E",
     "\u0441\u043D\u043E\u0432\u0430 \u0441 \u043D\u0430\u0447\u0430\u043B\u0430",
     "\u0441\u043D\u043E\u0432\u0430 \u0441 \u043A\u043E\u043D\u0446\u0430",
     "\u043D\u0435\u0447\u0438\u0442\u0430\u0435\u043C\u044B\u0445 \u0441\u0442\u0440\u0430\u043D\u0438\u0446: %1"},
};

// The find words fall back to English independently of the other sets, so a book can mix the two.
// A French book in code page 1250 keeps its French find words, whose one accented letter is in
// 1250, but gets the English interface, because 1250 has no capital A with a grave accent for the
// About caption.
std::vector<std::string> FindWordsOf(const TBookSettings &s) {
  const std::string code = PrimaryLanguage(s.Language);
  for (const TFindWords &w : FindWords) {
    if (code != w.Language) continue;
    std::vector<std::string> t = {w.Count, w.None, w.WrappedStart, w.WrappedEnd, w.Damaged};
    try {
      for (std::string &text : t) text = ToCodePage(text, s.Codepage, s.SettingsFile, 0);
      return t;
    } catch (const BuildError &) {
      break;
    }
  }
  // Reached both when no row has the language and when a conversion failed.
  return {FindEnglish.Count, FindEnglish.None, FindEnglish.WrappedStart, FindEnglish.WrappedEnd,
          FindEnglish.Damaged};
}

// The interface of the book's language in its code page; English where the
// language has none here or the code page lacks one of its letters.
std::vector<std::string> InterfaceOf(const TBookSettings &s) {
  const std::string code = PrimaryLanguage(s.Language);
  // Used for the translated rows and for the English, so both get the same order and the same line
  // breaks.
  auto texts = [](const TInterfaceWords &w) {
    std::vector<std::string> t = {w.Information, w.Publisher, w.About, w.Ok, w.Continue,
                                  w.TheEnd, w.FirstBook, w.Congratulations, w.Printed, w.NotPrinted,
                                  w.LinkNotOpened, w.PrintedToFile};
    // The tables write a line break as a single line feed; the stored text has carriage return and
    // line feed. Doing this before the conversion is harmless, as both characters are ASCII and
    // pass through ToCodePage unchanged.
    for (std::string &text : t) ReplaceAll("\n", "\r\n", text);
    return t;
  };
  for (const TInterfaceWords &w : Interfaces) {
    if (code != w.Language) continue;
    std::vector<std::string> t = texts(w);
    // All or nothing, so that one window does not mix languages. For a Polish book in code page
    // 1252, "Informacje" converts, but the first-book message has a letter that 1252 lacks; the
    // error drops the Polish texts already converted and the English is used.
    try {
      for (std::string &text : t) text = ToCodePage(text, s.Codepage, s.SettingsFile, s.LineOf("locale"));
      return t;
    } catch (const BuildError &) {
      break;
    }
  }
  // No conversion is needed here, as the English words are ASCII.
  return texts(English);
}

// What screen readers say of the reader's window and controls (the reader
// has these in English when a book lacks them), by language.
struct TAccessWords {
  const char *Language;
  // The size must match AccessNames. A row with more texts does not compile, but one with fewer
  // does, and its missing entries are null pointers that LocalTexts would then turn into strings.
  const char *Texts[13];
};
// Name i belongs to text i of every language, so moving or adding a name means the same change in
// each row below. The names are looked up without their group, which is why they carry "access"
// themselves; with the group added, the first key is "access_accesspages".
constexpr const char *AccessNames[13] = {"accesspages", "accesspage", "accessabout", "accessprint", "accessback", "accessclose", "accessminimise", "accessnextpage", "accesspreviouspage", "accessslider", "accesspress", "accessjump", "accessunreadable"};

// The marks have a meaning a translation must keep: in the first text %1 and %2 are the ends of
// the range and %3 the total, while in the second %1 is the page and %2 the total.
const TAccessWords AccessEnglish = {"en", {"Pages %1\u2013%2 of %3", "Page %1 of %2", "About this book", "Print", "Back", "Close", "Minimise", "Next page", "Previous page", "Page", "Press", "Jump", "This page cannot be read: %1"}};

const TAccessWords AccessInterfaces[] = {
    {"de", {"Seiten %1\u2013%2 von %3", "Seite %1 von %2", "\u00DCber dieses Buch", "Drucken", "Zur\u00FCck", "Schlie\u00DFen", "Minimieren", "N\u00E4chste Seite", "Vorige Seite", "Seite", "Dr\u00FCcken", "Springen", "Diese Seite kann nicht gelesen werden: %1"}},
    {"es", {"P\u00E1ginas %1\u2013%2 de %3", "P\u00E1gina %1 de %2", "Acerca de este libro", "Imprimir", "Atr\u00E1s", "Cerrar", "Minimizar", "P\u00E1gina siguiente", "P\u00E1gina anterior", "P\u00E1gina", "Pulsar", "Saltar", "Esta p\u00E1gina no se puede leer: %1"}},
    {"fr", {"Pages %1\u2013%2 sur %3", "Page %1 sur %2", "\u00C0 propos de ce livre", "Imprimer", "Retour", "Fermer", "R\u00E9duire", "Page suivante", "Page pr\u00E9c\u00E9dente", "Page", "Appuyer", "Aller", "Cette page ne peut pas \u00EAtre lue : %1"}},
    {"it", {"Pagine %1\u2013%2 di %3", "Pagina %1 di %2", "Informazioni sul libro", "Stampa", "Indietro", "Chiudi", "Riduci a icona", "Pagina successiva", "Pagina precedente", "Pagina", "Premi", "Vai", "Questa pagina non pu\u00F2 essere letta: %1"}},
    {"nl", {"Pagina's %1\u2013%2 van %3", "Pagina %1 van %2", "Over dit boek", "Afdrukken", "Terug", "Sluiten", "Minimaliseren", "Volgende pagina", "Vorige pagina", "Pagina", "Drukken", "Ga naar", "Deze pagina kan niet worden gelezen: %1"}},
    {"pl", {"Strony %1\u2013%2 z %3", "Strona %1 z %2", "O tej ksi\u0105\u017Cce", "Drukuj", "Wstecz", "Zamknij", "Minimalizuj", "Nast\u0119pna strona", "Poprzednia strona", "Strona", "Naci\u015Bnij", "Przejd\u017A", "Tej strony nie mo\u017Cna odczyta\u0107: %1"}},
    {"pt", {"P\u00E1ginas %1\u2013%2 de %3", "P\u00E1gina %1 de %2", "Sobre este livro", "Imprimir", "Voltar", "Fechar", "Minimizar", "P\u00E1gina seguinte", "P\u00E1gina anterior", "P\u00E1gina", "Premir", "Saltar", "Esta p\u00E1gina n\u00E3o pode ser lida: %1"}},
    {"ru", {"\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u044B %1\u2013%2 \u0438\u0437 %3", "\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430 %1 \u0438\u0437 %2", "\u041E \u043A\u043D\u0438\u0433\u0435", "\u041F\u0435\u0447\u0430\u0442\u044C", "\u041D\u0430\u0437\u0430\u0434", "\u0417\u0430\u043A\u0440\u044B\u0442\u044C", "\u0421\u0432\u0435\u0440\u043D\u0443\u0442\u044C", "\u0421\u043B\u0435\u0434\u0443\u044E\u0449\u0430\u044F \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430", "\u041F\u0440\u0435\u0434\u044B\u0434\u0443\u0449\u0430\u044F \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430", "\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430", "\u041D\u0430\u0436\u0430\u0442\u044C", "\u041F\u0435\u0440\u0435\u0439\u0442\u0438", "\u042D\u0442\u0443 \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0443 \u043D\u0435\u043B\u044C\u0437\u044F \u043F\u0440\u043E\u0447\u0438\u0442\u0430\u0442\u044C: %1"}},
};

// The texts of the book's language from a table of word sets (each with
// Language and Texts), in the book's code page, into texts; texts keeps what
// it holds (the English) when the language has none here or the code page
// lacks one of its letters.
template <typename TWords, size_t N>
void LocalTexts(const TBookSettings &s, const TWords (&tables)[N], std::vector<std::string> &texts) {
  // Works for any row type with Language and Texts, and takes the number of rows from the array,
  // so a language is added by adding its row.
  const std::string code = PrimaryLanguage(s.Language);
  for (const TWords &w : tables) {
    if (code != w.Language) continue;
    // A separate copy, so that a failure halfway through leaves the caller's texts as they were.
    std::vector<std::string> local(std::begin(w.Texts), std::end(w.Texts));
    try {
      for (std::string &text : local) text = ToCodePage(text, s.Codepage, s.SettingsFile, s.LineOf("locale"));
    } catch (const BuildError &) {
      return;
    }
    // Reached once every text has been converted. The new list has as many entries as the row's
    // array, which the callers rely on when they index it by the position of a name.
    texts = std::move(local);
    return;
  }
}

// The screen-reader texts in the book's language and code page; English
// where the language has none here or the code page lacks a letter.
std::vector<std::pair<std::string, std::string>> AccessTexts(const TBookSettings &s) {
  // Even the English has a letter beyond ASCII (the dash between pages).
  std::vector<std::string> t(std::begin(AccessEnglish.Texts), std::end(AccessEnglish.Texts));
  // Converts the English text by text, so that a code page without the dash changes that one text
  // and not the set. This must come before LocalTexts: the texts that one puts in are already in
  // the code page, and converting them again would read their bytes as UTF-8.
  for (std::string &text : t) {
    try {
      text = ToCodePage(text, s.Codepage, s.SettingsFile, s.LineOf("locale"));
    } catch (const BuildError &) {
      // The failed conversion assigned nothing, so text is still UTF-8 and the dash can be found
      // in it. The result, "Pages %1-%2 of %3", is plain ASCII and fits any of the code pages.
      ReplaceAll("\u2013", "-", text);
    }
  }
  LocalTexts(s, AccessInterfaces, t);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < std::size(AccessNames); i++) out.emplace_back(std::string("access_") + AccessNames[i], t[i]);
  return out;
}

// The texts of the reader's extras (the page field, the contents, bookmark
// and key lists), by language.
struct TExtrasWords {
  const char *Language;
  // As with the screen-reader texts, a row must fill all the entries, in the order of the names
  // below.
  const char *Texts[11];
};
// Paired by index with the texts; ExtrasTexts puts "extras_" before each, as in "extras_gotopage".
constexpr const char *ExtrasNames[11] = {"gotopage", "contents", "bookmarks", "keylist", "keyentergo", "keyescclose", "keydelete", "pagesfrom", "nosuchpage", "nobookmarks", "bookmarksfull"};

// Must stay plain ASCII: ExtrasTexts uses it as it stands, without the conversion that AccessTexts
// gives its English.
const TExtrasWords ExtrasEnglish = {"en", {"Go to page", "Contents", "Bookmarks", "Keys", "Enter: go", "Esc: close", "Del: delete", "Pages", "There is no page", "No bookmarks yet: Ctrl+D marks the view shown.", "The list is full: delete a mark first."}};

const TExtrasWords ExtrasInterfaces[] = {
    {"de", {"Gehe zu Seite", "Inhalt", "Lesezeichen", "Tasten", "Enter: gehen", "Esc: schlie\u00DFen", "Entf: l\u00F6schen", "Seiten", "Es gibt keine Seite", "Noch keine Lesezeichen: Strg+D markiert die Ansicht.", "Die Liste ist voll: erst ein Lesezeichen l\u00F6schen."}},
    {"es", {"Ir a la p\u00E1gina", "Contenido", "Marcadores", "Teclas", "Intro: ir", "Esc: cerrar", "Supr: borrar", "P\u00E1ginas", "No existe la p\u00E1gina", "A\u00FAn no hay marcadores: Ctrl+D marca la vista.", "La lista est\u00E1 llena: borre antes un marcador."}},
    {"fr", {"Aller \u00E0 la page", "Sommaire", "Signets", "Touches", "Entr\u00E9e : aller", "\u00C9chap : fermer", "Suppr : supprimer", "Pages", "Il n\u2019y a pas de page", "Aucun signet : Ctrl+D marque la vue affich\u00E9e.", "La liste est pleine : supprimez d\u2019abord un signet."}},
    {"it", {"Vai alla pagina", "Indice", "Segnalibri", "Tasti", "Invio: vai", "Esc: chiudi", "Canc: elimina", "Pagine", "Non esiste la pagina", "Nessun segnalibro: Ctrl+D segna la vista.", "L\u2019elenco \u00E8 pieno: elimina prima un segnalibro."}},
    {"nl", {"Ga naar pagina", "Inhoud", "Bladwijzers", "Toetsen", "Enter: ga", "Esc: sluiten", "Del: verwijderen", "Pagina's", "Er is geen pagina", "Nog geen bladwijzers: Ctrl+D markeert de weergave.", "De lijst is vol: verwijder eerst een bladwijzer."}},
    {"pl", {"Przejd\u017A do strony", "Spis tre\u015Bci", "Zak\u0142adki", "Klawisze", "Enter: przejd\u017A", "Esc: zamknij", "Del: usu\u0144", "Strony", "Nie ma strony", "Brak zak\u0142adek: Ctrl+D zaznacza widok.", "Lista jest pe\u0142na: najpierw usu\u0144 zak\u0142adk\u0119."}},
    {"pt", {"Ir para a p\u00E1gina", "\u00CDndice", "Marcadores", "Teclas", "Enter: ir", "Esc: fechar", "Del: apagar", "P\u00E1ginas", "N\u00E3o existe a p\u00E1gina", "Ainda sem marcadores: Ctrl+D marca a vista.", "A lista est\u00E1 cheia: apague antes um marcador."}},
    {"ru", {"\u041F\u0435\u0440\u0435\u0439\u0442\u0438 \u043A \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0435", "\u0421\u043E\u0434\u0435\u0440\u0436\u0430\u043D\u0438\u0435", "\u0417\u0430\u043A\u043B\u0430\u0434\u043A\u0438", "\u041A\u043B\u0430\u0432\u0438\u0448\u0438", "Enter: \u043F\u0435\u0440\u0435\u0439\u0442\u0438", "Esc: \u0437\u0430\u043A\u0440\u044B\u0442\u044C", "Del: \u0443\u0434\u0430\u043B\u0438\u0442\u044C", "\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u044B", "\u041D\u0435\u0442 \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B", "\u0417\u0430\u043A\u043B\u0430\u0434\u043E\u043A \u043D\u0435\u0442: Ctrl+D \u043E\u0442\u043C\u0435\u0447\u0430\u0435\u0442 \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B.", "\u0421\u043F\u0438\u0441\u043E\u043A \u043F\u043E\u043B\u043E\u043D: \u0441\u043D\u0430\u0447\u0430\u043B\u0430 \u0443\u0434\u0430\u043B\u0438\u0442\u0435 \u0437\u0430\u043A\u043B\u0430\u0434\u043A\u0443."}},
};

// The extras' texts in the book's language and code page; English where the
// language has none here or the code page lacks a letter.
std::vector<std::pair<std::string, std::string>> ExtrasTexts(const TBookSettings &s) {
  // Starts with the English, which LocalTexts replaces as a whole or not at all.
  std::vector<std::string> t(std::begin(ExtrasEnglish.Texts), std::end(ExtrasEnglish.Texts));
  LocalTexts(s, ExtrasInterfaces, t);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < std::size(ExtrasNames); i++) out.emplace_back(std::string("extras_") + ExtrasNames[i], t[i]);
  return out;
}

// A key's text for the message window: the captions a key chooses, each in
// upper case (the letters a-z) and followed by a colon.
std::string KeyChoices(const std::vector<std::string> &captions) {
  // "Ok" and "Continue" give "OK:CONTINUE:". The captions arrive in the book's code page, and
  // letters outside a-z keep their bytes, so a Russian caption stays as it is written.
  std::string text;
  for (const std::string &caption : captions) text += ToUpperAscii(caption) + ":";
  return text;
}

// Every name the reader asks for, in the book's language. The reader looks
// names up without a group (short keys), so the groups only sort the table.
std::vector<std::pair<std::string, std::string>> Defaults(const TBookSettings &s) {
  // The indices used below follow the field order of TInterfaceWords. Taking the key choices from
  // the same list keeps them equal to the button captions, also after a fall back to English.
  const std::vector<std::string> t = InterfaceOf(s);
  // Enter, Y and N choose the one button of a message (Ok or Continue).
  const std::string choices = KeyChoices({t[3], t[4]});
  const std::vector<std::string> find = FindWordsOf(s);
  std::vector<std::pair<std::string, std::string>> all = {
      {"reader_findcount", find[0]},
      {"reader_findnone", find[1]},
      {"reader_findwrappedstart", find[2]},
      {"reader_findwrappedend", find[3]},
      {"reader_finddamaged", find[4]},
      {"reader_information", t[0]},
      {"reader_publisher", t[1]},
      {"reader_about", t[2]},
      {"buttons_ok", t[3]},
      {"buttons_continue", t[4]},
      {"reader_theend", t[5]},
      {"reader_congratulations", t[6]},
      {"reader_congratulations2", t[7]},
      {"printing_printingdocumenttitle", s.Title.empty() ? std::string("Book") : s.Title},
      {"printing_printingcompleted", t[8]},
      {"printing_printingfailed", t[9]},
      {"reader_linknotopened", t[10]},
      {"printing_printedtofile", t[11]},
      {"WasPresses_enter", choices},
      {"WasPresses_y", choices},
      {"WasPresses_n", choices},
  };
  // Added to every book, whatever its settings.
  for (auto &text : AccessTexts(s)) all.push_back(std::move(text));
  // A book with none of the reader's extras carries no texts for them. A locale file may still
  // name such a key; LocaleTextsFrom then adds it as a new row.
  if (s.ReaderFeatures.Any())
    for (auto &text : ExtrasTexts(s)) all.push_back(std::move(text));
  return all;
}

// Finds the line of a key in the locale file for use in messages. Lines count from 1; the 0 for a
// key not found makes BuildError name the file without a line. With a remark on the first line and
// "reader_about" on the second, the answer for that key is 2.
int LineOfKey(const std::string &text, const std::string &key) {
  int line = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may have no line feed: the rest of the text is taken then, and the loop ends
    // after the comparison.
    std::string l = TrimSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (l.rfind(key, 0) == 0) return line;
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
  return 0;
}

} // namespace

std::vector<std::pair<std::string, std::string>> LocaleTexts(const TBookSettings &s) {
  // Without a locale file the built-in texts are the whole table.
  if (s.LocaleFile.empty()) return Defaults(s);
  std::string shown = s.SourceDir + "/" + s.LocaleFile;
  // Done before the file is read. The settings file and its "locale" line are passed because that
  // is where the path was written; problems inside the locale file name that file instead.
  CheckInsideBookFolder(s.SourceDir, s.LocaleFile, s.SettingsFile, s.LineOf("locale"));
  return LocaleTextsFrom(s, ReadSourceFile(shown, shown), shown);
}

// Takes the locale file as text, with shown as its name in messages. The table begins as the full
// set of defaults, so the file needs to hold just the texts it changes.
std::vector<std::pair<std::string, std::string>> LocaleTextsFrom(const TBookSettings &s, const std::string &text,
                                                                  const std::string &shown) {
  auto table = Defaults(s);
  ttable t;
  ParseSettings(text, t);
  for (int32_t r = 0; r < RowCount(t); ++r) {
    std::string key = t.Columns[0][r];
    // A row whose key begins with "#" is a remark. An empty key is not skipped: it has no
    // underscore and is refused below.
    if (!key.empty() && key[0] == '#') continue;
    // Looked up before the key is changed to lower case, while it still reads as it does in the
    // file.
    int line = LineOfKey(text, key);
    // The first underscore divides group and name: "a_b_c" is the name "b_c" in group "a". Refused
    // are "about" (no group), "_about" (empty group) and "reader_" (empty name).
    size_t us = key.find('_');
    if (us == std::string::npos || us == 0 || us + 1 == key.size())
      throw BuildError(shown, line, "\"" + key + "\" is not a group_name key");
    // The reader lower-cases the names it asks for, never the group.
    key = key.substr(0, us + 1) + ToLowerAscii(key.substr(us + 1));
    // Not caught here, unlike the conversions of the built-in words: a letter the code page lacks
    // stops the build with the locale file and line in the message.
    std::string value = ToCodePage(t.Columns[1][r], s.Codepage, shown, line);
    // "\n" in a text is a line break (carriage return, line feed).
    ReplaceAll("\\n", "\r\n", value);
    // A name the defaults hold under another group is replaced there too,
    // since the reader finds the first key of any group with that name.
    std::string name = key.substr(us + 1);
    bool replaced = false;
    // Goes through the whole table without stopping at a match, so no row with this name keeps its
    // old text. For "My_About" the key becomes "My_about", and the default row "reader_about"
    // matches by its name "about".
    for (auto &kv : table) {
      size_t u = kv.first.find('_');
      if (kv.first == key || (u != std::string::npos && kv.first.substr(u + 1) == name)) {
        // The row keeps its place but takes the file's key, group included. As rows written
        // earlier from the file are matched as well, the last of several rows with one name wins.
        kv = {key, value};
        replaced = true;
      }
    }
    // A name without a default is accepted and goes to the end of the table.
    if (!replaced) table.push_back({key, value});
  }
  return table;
}

std::string LocaleEntry(const TBookSettings &s) {
  // Filled side by side, so that the text at an index belongs to the key at the same index.
  strings keys, texts;
  for (auto &kv : LocaleTexts(s)) {
    keys.push_back(kv.first);
    texts.push_back(kv.second);
  }
  return EncodeLocale(keys, texts);
}
