// The format description the WebAssembly core gives the page (core.formats),
// for unit tests that run without the core; app/tests/wasm/ checks that the
// built core still gives exactly this.
export const CORE_FORMATS = Object.freeze({
  formats: [
    {
      name: 'docx',
      extensions: [
        '.docx'
      ],
      options: [
        {
          flag: 'footnotes',
          member: 'docxInclude',
          value: [
            'layout'
          ]
        }
      ]
    },
    {
      name: 'odt',
      extensions: [
        '.odt'
      ],
      options: []
    },
    {
      name: 'xlsx',
      extensions: [
        '.xlsx'
      ],
      options: [
        {
          flag: 'sheetsCsv',
          member: 'sheets',
          value: 'csv'
        }
      ]
    },
    {
      name: 'ods',
      extensions: [
        '.ods'
      ],
      options: [
        {
          flag: 'sheetsCsv',
          member: 'sheets',
          value: 'csv'
        }
      ]
    },
    {
      name: 'pptx',
      extensions: [
        '.pptx'
      ],
      options: [
        {
          flag: 'notes',
          member: 'includeNotes',
          value: true
        }
      ]
    },
    {
      name: 'odp',
      extensions: [
        '.odp'
      ],
      options: [
        {
          flag: 'notes',
          member: 'includeNotes',
          value: true
        }
      ]
    },
    {
      name: 'pdf',
      extensions: [
        '.pdf'
      ],
      options: [
        {
          flag: 'pdfPictures',
          member: 'pdfInclude',
          value: [
            'images'
          ]
        },
        {
          flag: 'pdfStructure',
          member: 'pdfInfer',
          value: [
            'headings',
            'tables',
            'running'
          ]
        }
      ]
    }
  ],
  members: [
    'docxInclude',
    'sheets',
    'includeNotes',
    'pdfInfer',
    'pdfInclude'
  ],
  checks: [
    {
      member: 'pdfInfer',
      formats: [
        'pdf'
      ],
      message: 'radoz: pdf infer needs format pdf'
    },
    {
      member: 'pdfInclude',
      formats: [
        'pdf'
      ],
      message: 'radoz: pdf include needs format pdf'
    },
    {
      member: 'sheets',
      formats: [
        'xlsx',
        'ods'
      ],
      message: 'radoz: sheets needs format xlsx or ods'
    },
    {
      member: 'docxInclude',
      formats: [
        'docx'
      ],
      message: 'radoz: docx include needs format docx'
    }
  ]
});
