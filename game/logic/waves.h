// Customer waves and the mission clock.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace ostra::varnwick::logic {

class Customer;
class Game;
class GameHost;

struct CustomerWave {
    int min_customers = 0;
    int max_customers = 0;
    float time_to_next_wave = std::numeric_limits<float>::max();
};

// At most this many customers wait in the hall when a wave is generated.
inline constexpr int kMaxWaitingCustomers = 6;

class QueuedCustomerWavesManager {
public:
    explicit QueuedCustomerWavesManager(GameHost* game);
    ~QueuedCustomerWavesManager();
    QueuedCustomerWavesManager(const QueuedCustomerWavesManager&) = delete;
    QueuedCustomerWavesManager& operator=(const QueuedCustomerWavesManager&) = delete;

    void add_waves(const CustomerWave* waves, unsigned count);
    // The first wave at once (nothing when there are no waves).
    void start();
    // Starts the next wave when due, drops gone customers, updates the present ones.
    void update(float dt);

    // The front queued customer enters: it moves to the present customers.
    std::shared_ptr<Customer> next_customer();
    bool has_no_customers() const noexcept;
    unsigned queued_number() const noexcept;
    unsigned customers(std::shared_ptr<Customer>* out, unsigned maximum) const;
    unsigned customers_in_state(int state, std::shared_ptr<Customer>* out, unsigned maximum) const;
    unsigned waiting_customers(std::shared_ptr<Customer>* out, unsigned maximum) const;
    unsigned desk_customers(std::shared_ptr<Customer>* out, unsigned maximum) const;
    unsigned waiting_number() const noexcept;
    unsigned desk_number() const noexcept;
    std::shared_ptr<Customer> next_waiting_customer(const std::shared_ptr<Customer>& from) const;
    const std::vector<std::shared_ptr<Customer>>& present_customers() const noexcept;

    // Detaches the present customers and empties every list.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Mission {
public:
    using Evaluator = std::function<int()>;

    Mission();
    virtual ~Mission();

    void set_evaluator(Evaluator evaluator);
    void set_game(Game* game) noexcept { game_ = game; }
    Game* game() const noexcept { return game_; }
    void update(float dt) noexcept;
    float elapsed() const noexcept { return elapsed_; }
    bool is_over() const noexcept { return result_ != 0; }
    int result() const noexcept { return result_; }
    // result = evaluator(); no evaluator is a runtime error.
    void set_over();
    void set_stopped(bool stopped) noexcept { stopped_ = stopped; }
    bool stopped() const noexcept { return stopped_; }

    void count_started() noexcept { ++started_; }
    void count_leaving(const Customer& customer);
    int started_number() const noexcept { return started_; }
    int left_number() const noexcept { return left_; }
    int satisfied_number() const noexcept { return satisfied_; }
    int dissatisfied_number() const noexcept { return dissatisfied_; }

private:
    Evaluator evaluator_;
    Game* game_ = nullptr;
    int result_ = 0;
    float elapsed_ = 0.0f;
    bool stopped_ = false;
    int started_ = 0;
    int left_ = 0;
    int satisfied_ = 0;
    int dissatisfied_ = 0;
};

}  // namespace ostra::varnwick::logic
