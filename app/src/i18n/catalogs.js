// The page's texts in English and French, addressed by dotted keys.
// A name in braces is a placeholder filled at display time.

export const en = {
  "app": {
    "name": "revivi-ra-zo",
    "title": "QOR Office to Markdown",
    "tagline": "Turn your documents into Markdown on your device.",
    "language": "Language",
    "beta": "Beta"
  },
  "converter": {
    "label": "Converter",
    "help": "Help (F1)",
    "open": "Open files",
    "saveAll": "Save all (.zip)",
    "empty": "Add a Word, Excel, PowerPoint, OpenDocument or PDF file to turn it into Markdown. Your files stay on this device.",
    "drop": "Drop files here, or choose them",
    "dropNote": "DOCX, XLSX, PPTX, ODT, ODS, ODP and PDF. Your files stay on this device.",
    "documents": "Your documents"
  },
  "card": {
    "working": "Converting… this takes a moment on your device.",
    "stageWaiting": "Waiting for its turn…",
    "stageReading": "Reading the file…",
    "stageWriting": "Writing the Markdown…",
    "cancel": "Cancel",
    "cancelled": "Conversion cancelled. This file was not converted.",
    "done": "Converted.",
    "error": "This file could not be converted.",
    "retry": "Choose another file",
    "views": "Views of {name}",
    "markdown": "Markdown",
    "reading": "Reading view",
    "losses": "Losses",
    "copy": "Copy the Markdown",
    "copied": "Copied",
    "copiedNote": "The Markdown is on your clipboard.",
    "copyRefused": "Your browser did not allow copying. Use Download .md instead.",
    "download": "Download .md",
    "save": "Save .md",
    "savePictures": "Save with pictures (.zip)",
    "saved": "{name} saved.",
    "saveFailed": "{name} could not be saved.",
    "keyHint": "{label} ({key})",
    "readingNote": "Structure and content, not layout",
    "pictures": "Show the pictures (from this file, on your device)",
    "picture": "Picture",
    "announceDone": "{name} converted.",
    "announceError": "{name} could not be converted."
  },
  "list": {
    "label": "Converted documents",
    "working": "Converting…",
    "done": "Converted",
    "error": "Not converted",
    "remove": "Remove {name}",
    "announceRemoved": "{name} removed."
  },
  "options": {
    "open": "Conversion options",
    "title": "Conversion options",
    "frontMatter": "Header block (front matter)",
    "full": "Complete",
    "compact": "Compact",
    "none": "None",
    "notes": "Speaker notes (presentations)",
    "footnotes": "Keep footnotes (Word, OpenDocument text)",
    "pdfPictures": "Pictures (PDF)",
    "pdfStructure": "Find headings and tables in untagged PDFs (may be wrong)",
    "sheetsCsv": "Spreadsheets as CSV",
    "note": "The options apply to the next conversions.",
    "again": "Convert the shown document again",
    "close": "Close"
  },
  "ledger": {
    "empty": "No loss recorded for this conversion.",
    "caption": "Elements that could not be kept in Markdown",
    "code": "Code",
    "detail": "Detail"
  },
  "tiers": {
    "notice": "{status}. Limits: {limits}",
    "pdfLead": "Best on tagged PDFs.",
    "docx": {
      "status": "tier 2 (text, headings, lists, tables, emphasis, links, image refs)",
      "limits": "nested lists kept; footnotes and endnotes dropped unless “Keep footnotes” is on (each one in the ledger); headers/footers, comments, tracked changes dropped",
      "limitsFootnotes": "nested lists kept; footnotes and endnotes kept as Markdown footnotes at the end; headers/footers, comments, tracked changes dropped"
    },
    "odt": {
      "status": "tier 2",
      "limits": "simple style resolution only; pictures kept as image refs; text boxes, embedded objects, headers/footers, footnotes, comments, tracked changes dropped",
      "limitsFootnotes": "simple style resolution only; pictures kept as image refs; footnotes and endnotes kept as Markdown footnotes at the end; text boxes, embedded objects, headers/footers, comments, tracked changes dropped"
    },
    "xlsx": {
      "status": "tier 2 — one GFM table per sheet",
      "statusCsv": "tier 2 — one CSV block per sheet",
      "limits": "formulas → cached values; formatting, merged cells, charts dropped"
    },
    "ods": {
      "status": "tier 2 — one GFM table per sheet",
      "statusCsv": "tier 2 — one CSV block per sheet",
      "limits": "formulas → cached values; formatting, merged cells, charts dropped"
    },
    "pptx": {
      "status": "tier 1 (text + hierarchy)",
      "limits": "pictures kept as image refs; tables, charts, grouped shapes dropped; speaker notes unavailable",
      "limitsNotes": "pictures kept as image refs; tables, charts, grouped shapes dropped; speaker notes kept as a quote after each slide"
    },
    "odp": {
      "status": "tier 1 (text + hierarchy)",
      "limits": "pictures, tables, charts dropped; speaker notes omitted",
      "limitsNotes": "pictures, tables, charts dropped; speaker notes kept as a quote after each slide"
    },
    "pdf": {
      "status": "tier 1",
      "limits": "headings/paragraphs from the structure tree on tagged PDFs; untagged = position heuristics, no reading-order / column reconstruction; pictures dropped; no OCR, ever (scanned PDFs out of scope)",
      "limitsPictures": "headings/paragraphs from the structure tree on tagged PDFs; untagged = position heuristics, no reading-order / column reconstruction; pictures kept as image refs; no OCR, ever (scanned PDFs out of scope)",
      "limitsStructure": "headings/paragraphs from the structure tree on tagged PDFs; untagged = headings, tables and running headers inferred from the layout (may be wrong), no reading-order / column reconstruction; pictures dropped; no OCR, ever (scanned PDFs out of scope)",
      "limitsBoth": "headings/paragraphs from the structure tree on tagged PDFs; untagged = headings, tables and running headers inferred from the layout (may be wrong), no reading-order / column reconstruction; pictures kept as image refs; no OCR, ever (scanned PDFs out of scope)"
    }
  },
  "pwa": {
    "install": "Install the app",
    "offline": "Works offline once visited.",
    "updateReady": "A new version of the app is ready.",
    "update": "Update now",
    "later": "Later"
  },
  "help": {
    "title": "QOR Office to Markdown — Help",
    "close": "Close (Escape)",
    "unavailable": "The help could not be loaded. Reconnect once, then it stays available offline."
  },
  "about": {
    "open": "About",
    "title": "About QOR Office to Markdown",
    "beta": "This is a beta: a conversion may still miss or change things. Check the Markdown before you rely on it.",
    "licence": "QOR Office to Markdown is free software. You may use, copy and share it under the terms of its licence; it comes with no warranty.",
    "notice": "Notices and additional terms",
    "legal": "Legal notice",
    "privacy": "Privacy",
    "check": "Check for updates",
    "checking": "Checking…",
    "current": "You have the latest version.",
    "ready": "A new version is ready.",
    "offline": "Could not check for updates: you seem to be offline.",
    "unavailable": "This browser cannot check for updates.",
    "build": "build {version}",
    "dev": "development version",
    "promo": "Made by Brennik — privacy-first software that runs on your device.",
    "promoLink": "Discover {url}",
    "close": "Close",
    "reader": {
      "title": "Licence and notices",
      "close": "Close"
    }
  }
};

export const fr = {
  "app": {
    "name": "revivi-ra-zo",
    "title": "QOR Office to Markdown",
    "tagline": "Convertissez vos documents en Markdown sur votre appareil.",
    "language": "Langue",
    "beta": "Bêta"
  },
  "converter": {
    "label": "Convertisseur",
    "help": "Aide (F1)",
    "open": "Ouvrir des fichiers",
    "saveAll": "Tout enregistrer (.zip)",
    "empty": "Ajoutez un fichier Word, Excel, PowerPoint, OpenDocument ou PDF pour le convertir en Markdown. Vos fichiers restent sur cet appareil.",
    "drop": "Déposez des fichiers ici, ou choisissez-les",
    "dropNote": "DOCX, XLSX, PPTX, ODT, ODS, ODP et PDF. Vos fichiers restent sur cet appareil.",
    "documents": "Vos documents"
  },
  "card": {
    "working": "Conversion en cours… cela prend un moment sur votre appareil.",
    "stageWaiting": "En attente de son tour…",
    "stageReading": "Lecture du fichier…",
    "stageWriting": "Écriture du Markdown…",
    "cancel": "Annuler",
    "cancelled": "Conversion annulée. Ce fichier n’a pas été converti.",
    "done": "Converti.",
    "error": "Ce fichier n’a pas pu être converti.",
    "retry": "Choisir un autre fichier",
    "views": "Vues de {name}",
    "markdown": "Markdown",
    "reading": "Vue de lecture",
    "losses": "Pertes",
    "copy": "Copier le Markdown",
    "copied": "Copié",
    "copiedNote": "Le Markdown est dans votre presse-papiers.",
    "copyRefused": "Votre navigateur n’a pas autorisé la copie. Utilisez plutôt Télécharger le .md.",
    "download": "Télécharger le .md",
    "save": "Enregistrer le .md",
    "savePictures": "Enregistrer avec les images (.zip)",
    "saved": "{name} enregistré.",
    "saveFailed": "{name} n’a pas pu être enregistré.",
    "keyHint": "{label} ({key})",
    "readingNote": "La structure et le contenu, pas la mise en page",
    "pictures": "Afficher les images (tirées de ce fichier, sur votre appareil)",
    "picture": "Image",
    "announceDone": "{name} converti.",
    "announceError": "{name} n’a pas pu être converti."
  },
  "list": {
    "label": "Documents convertis",
    "working": "Conversion…",
    "done": "Converti",
    "error": "Non converti",
    "remove": "Retirer {name}",
    "announceRemoved": "{name} retiré."
  },
  "options": {
    "open": "Options de conversion",
    "title": "Options de conversion",
    "frontMatter": "En-tête (front matter)",
    "full": "Complet",
    "compact": "Compact",
    "none": "Aucun",
    "notes": "Notes de l’orateur (présentations)",
    "footnotes": "Garder les notes de bas de page (Word, texte OpenDocument)",
    "pdfPictures": "Images (PDF)",
    "pdfStructure": "Retrouver titres et tableaux des PDF non balisés (peut se tromper)",
    "sheetsCsv": "Feuilles de calcul en CSV",
    "note": "Les options s’appliquent aux prochaines conversions.",
    "again": "Reconvertir le document affiché",
    "close": "Fermer"
  },
  "ledger": {
    "empty": "Aucune perte enregistrée pour cette conversion.",
    "caption": "Éléments que le Markdown n’a pas pu garder",
    "code": "Code",
    "detail": "Détail"
  },
  "tiers": {
    "notice": "{status}. Limites : {limits}",
    "pdfLead": "Meilleur résultat sur les PDF balisés.",
    "docx": {
      "status": "niveau 2 (texte, titres, listes, tableaux, mise en valeur, liens, références d’image)",
      "limits": "listes imbriquées gardées ; notes de bas de page et de fin perdues sauf avec « Garder les notes de bas de page » (chacune dans le registre des pertes) ; en-têtes et pieds de page, commentaires, suivi des modifications perdus",
      "limitsFootnotes": "listes imbriquées gardées ; notes de bas de page et de fin gardées comme notes Markdown en fin de document ; en-têtes et pieds de page, commentaires, suivi des modifications perdus"
    },
    "odt": {
      "status": "niveau 2",
      "limits": "résolution des styles simple seulement ; images gardées comme références d’image ; zones de texte, objets incorporés, en-têtes et pieds de page, notes de bas de page, commentaires, suivi des modifications perdus",
      "limitsFootnotes": "résolution des styles simple seulement ; images gardées comme références d’image ; notes de bas de page et de fin gardées comme notes Markdown en fin de document ; zones de texte, objets incorporés, en-têtes et pieds de page, commentaires, suivi des modifications perdus"
    },
    "xlsx": {
      "status": "niveau 2 — un tableau GFM par feuille",
      "statusCsv": "niveau 2 — un bloc CSV par feuille",
      "limits": "formules → valeurs en cache ; mise en forme, cellules fusionnées, graphiques perdus"
    },
    "ods": {
      "status": "niveau 2 — un tableau GFM par feuille",
      "statusCsv": "niveau 2 — un bloc CSV par feuille",
      "limits": "formules → valeurs en cache ; mise en forme, cellules fusionnées, graphiques perdus"
    },
    "pptx": {
      "status": "niveau 1 (texte + hiérarchie)",
      "limits": "images gardées comme références d’image ; tableaux, graphiques, formes groupées perdus ; notes de l’orateur indisponibles",
      "limitsNotes": "images gardées comme références d’image ; tableaux, graphiques, formes groupées perdus ; notes de l’orateur gardées en citation après chaque diapositive"
    },
    "odp": {
      "status": "niveau 1 (texte + hiérarchie)",
      "limits": "images, tableaux, graphiques perdus ; notes de l’orateur omises",
      "limitsNotes": "images, tableaux, graphiques perdus ; notes de l’orateur gardées en citation après chaque diapositive"
    },
    "pdf": {
      "status": "niveau 1",
      "limits": "titres et paragraphes tirés de l’arbre de structure des PDF balisés ; PDF non balisé = heuristiques de position, sans reconstruction de l’ordre de lecture ni des colonnes ; images perdues ; jamais d’OCR (PDF scannés hors périmètre)",
      "limitsPictures": "titres et paragraphes tirés de l’arbre de structure des PDF balisés ; PDF non balisé = heuristiques de position, sans reconstruction de l’ordre de lecture ni des colonnes ; images gardées comme références d’image ; jamais d’OCR (PDF scannés hors périmètre)",
      "limitsStructure": "titres et paragraphes tirés de l’arbre de structure des PDF balisés ; PDF non balisé = titres, tableaux, en-têtes et pieds de page courants déduits de la mise en page (peut se tromper), sans reconstruction de l’ordre de lecture ni des colonnes ; images perdues ; jamais d’OCR (PDF scannés hors périmètre)",
      "limitsBoth": "titres et paragraphes tirés de l’arbre de structure des PDF balisés ; PDF non balisé = titres, tableaux, en-têtes et pieds de page courants déduits de la mise en page (peut se tromper), sans reconstruction de l’ordre de lecture ni des colonnes ; images gardées comme références d’image ; jamais d’OCR (PDF scannés hors périmètre)"
    }
  },
  "pwa": {
    "install": "Installer l’application",
    "offline": "Fonctionne hors ligne après une première visite.",
    "updateReady": "Une nouvelle version de l’application est prête.",
    "update": "Mettre à jour",
    "later": "Plus tard"
  },
  "help": {
    "title": "QOR Office to Markdown — Aide",
    "close": "Fermer (Échap)",
    "unavailable": "L’aide n’a pas pu être chargée. Reconnectez-vous une fois : elle restera ensuite disponible hors ligne."
  },
  "about": {
    "open": "À propos",
    "title": "À propos d’QOR Office to Markdown",
    "beta": "Ceci est une bêta : une conversion peut encore oublier ou modifier des éléments. Vérifiez le Markdown avant de vous y fier.",
    "licence": "QOR Office to Markdown est un logiciel libre. Vous pouvez l’utiliser, le copier et le partager selon les termes de sa licence ; il est fourni sans aucune garantie.",
    "notice": "Mentions et conditions additionnelles",
    "legal": "Mentions légales",
    "privacy": "Confidentialité",
    "check": "Rechercher une mise à jour",
    "checking": "Recherche en cours…",
    "current": "Vous avez la dernière version.",
    "ready": "Une nouvelle version est prête.",
    "offline": "Impossible de vérifier : vous semblez hors ligne.",
    "unavailable": "Ce navigateur ne peut pas rechercher de mise à jour.",
    "build": "build {version}",
    "dev": "version de développement",
    "promo": "Conçu par Brennik — des logiciels respectueux de votre vie privée, qui tournent sur votre appareil.",
    "promoLink": "Découvrez {url}",
    "close": "Fermer",
    "reader": {
      "title": "Licence et mentions",
      "close": "Fermer"
    }
  }
};

export const catalogs = { en, fr };
