#pragma once

#include "platform/Dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>

// Test double of the message boxes: records every text and answers from a queue (Yes when empty).
class FakeDialogs : public Dialogs {
public:
    QStringList informations;
    QStringList questions;
    QStringList alerts;
    std::deque<Answer> answers;

    void Information(QWidget*, const QString& text) override { informations << text; }
    Answer Question(QWidget*, const QString& text, Buttons) override
    {
        questions << text;
        if (answers.empty())
            return Answer::Yes;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Alert(const QString& text, int) override { alerts << text; }
    // Progress alerts shown, and whether one is open now.
    QStringList progressAlerts;
    bool progressOpen = false;
    void ShowProgressAlert(const QString& text) override
    {
        progressAlerts << text;
        progressOpen = true;
    }
    void CloseProgressAlert() override { progressOpen = false; }
    // Input boxes asked (their prompts) and the texts they were pre-filled with; each answer is
    // a text entered, or nullopt for Cancel (also when the queue is empty).
    QStringList textPrompts;
    QStringList textPrefills;
    std::deque<std::optional<QString>> textAnswers;
    bool AskText(QWidget*, const QString&, const QString& prompt, QString* text) override
    {
        textPrompts << prompt;
        textPrefills << *text;
        if (textAnswers.empty() || !textAnswers.front()) {
            if (!textAnswers.empty())
                textAnswers.pop_front();
            return false;
        }
        *text = *textAnswers.front();
        textAnswers.pop_front();
        return true;
    }
};
